#pragma once

#include "application.hpp"

#include <memory>

namespace quillane::platform {

// "dialog": choosing a folder (or files) and showing a message box over the
// calling window. A message box answers at once; it never blocks the page.
std::unique_ptr<Service> make_dialog_service(const ServiceEnv& env, std::string app_name);

// "opener": opening links with the desktop's default handler. The page is
// granted none of its commands; its click script still sends them.
std::unique_ptr<Service> make_opener_service(const ServiceEnv& env);

}  // namespace quillane::platform
