/*
 * Checks the menu bar that setup_app installs, the print handler it registers, and the conversion
 * of accelerator texts into GTK form. The tests put an OpenedFiles and a PrintMenuItem record into
 * the fake app's registry before calling setup_app, then read the created print item back through
 * the PrintMenuItem record. The shown helper flattens the bar into strings, so one expected table
 * can compare every submenu at once.
 */
#include "shell/menu.hpp"
#include "fake_app.hpp"
#include "shell/state.hpp"

#include <gtest/gtest.h>

using namespace quillane;
using quillane::testing::FakeApp;

namespace {

// Each submenu as the desktop shows it: labels, "-" for separators.
std::vector<std::vector<std::string>> shown(const menu::MenuBar& bar) {
    std::vector<std::vector<std::string>> out;
    for (const auto& submenu : bar.submenus) {
        // Each inner vector starts with the submenu label plus a colon, then holds one string per
        // visible entry in order.
        std::vector<std::string> labels{submenu.label + ":"};
        for (const auto& entry : menu::visible_entries(submenu)) {
            // A separator becomes "-". A custom item becomes its label and its GTK accelerator;
            // that accelerator is dereferenced without a check, so every custom item here must
            // carry a text the conversion accepts. A role becomes its described label, with the
            // accelerator added only when it is not empty.
            if (std::holds_alternative<menu::Separator>(entry)) labels.push_back("-");
            else if (auto* item = std::get_if<std::shared_ptr<menu::CustomItem>>(&entry))
                labels.push_back((*item)->label() + " " + *menu::gtk_accelerator((*item)->accelerator()));
            else {
                // describe receives the app name, which is how role labels such as "About
                // Quillane" and "Quit Quillane" get it.
                auto info = menu::describe(std::get<menu::Role>(entry), "Quillane");
                labels.push_back(info->label + (info->accelerator.empty() ? "" : " " + info->accelerator));
            }
        }
        out.push_back(labels);
    }
    return out;
}

}  // namespace

TEST(MenuBar, SetupInstallsFourMenusWithADisabledPrintItem) {
    FakeApp app;
    auto print = std::make_shared<shell::PrintMenuItem>();
    app.registry.add(std::make_shared<shell::OpenedFiles>());
    app.registry.add(print);

    ::testing::internal::CaptureStdout();
    // Output is captured around setup so the test can require that setup prints exactly one start
    // line.
    ASSERT_TRUE(shell::setup_app(app));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🚀 App setup started\n");

    // Print... is the only custom item; every other entry is a role. Maximize shows no accelerator
    // because its described accelerator is empty.
    const std::vector<std::vector<std::string>> expected = {
        {"Quillane:", "About Quillane", "-", "Hide Window <Primary>h", "-", "Quit Quillane <Primary>q"},
        {"File:", "Print... <Primary>p", "-", "Close Window <Primary>w"},
        {"Edit:", "Undo <Primary>z", "Redo <Shift><Primary>z", "-", "Cut <Primary>x", "Copy <Primary>c",
         "Paste <Primary>v", "Select All <Primary>a"},
        {"Window:", "Minimize <Primary>m", "Maximize"},
    };
    EXPECT_EQ(shown(app.menu_bar), expected);

    // auto makes item a copy of the shared pointer the guard gives access to, so it stays valid
    // after the guard is released at the end of the statement.
    auto item = *print->item.lock();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id(), "print");
    // Setup leaves the print item disabled.
    EXPECT_FALSE(item->enabled());
    // The record and the menu bar hold the same item.
    EXPECT_EQ(std::get<std::shared_ptr<menu::CustomItem>>(app.menu_bar.submenus[1].entries[0]), item);
}

TEST(MenuBar, PrintChoicePrintsTheMainWindowOnce) {
    FakeApp app;
    app.registry.add(std::make_shared<shell::OpenedFiles>());
    app.registry.add(std::make_shared<shell::PrintMenuItem>());
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(shell::setup_app(app));
    ASSERT_EQ(app.menu_handlers.size(), 1u);
    // The single handler is first called with "about" to show that an id other than print runs no
    // script and prints nothing.
    app.menu_handlers[0](app, "about");
    app.menu_handlers[0](app, "print");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The print choice runs exactly one script in the main window.
    EXPECT_EQ(app.main.scripts, std::vector<std::string>{"window.print();"});
    EXPECT_EQ(out, "🚀 App setup started\n🖨️ Triggering print dialog on macOS\n");
}

TEST(MenuBar, AcceleratorTexts) {
    // Each case pairs a text with its GTK form, or nullopt when the text is refused. CmdOrCtrl
    // maps to Primary like Cmd. In "Cmd++" the '+' after the separator is read as the key. An
    // unknown modifier such as Hyper is refused, and so is a text that ends at the separator with
    // no key.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Cmd+P", "<Primary>p"},
        {"Shift+Cmd+Z", "<Shift><Primary>z"},
        {"CmdOrCtrl+Alt+K", "<Primary><Alt>k"},
        {"Cmd++", "<Primary>+"},
        {"Hyper+P", std::nullopt},
        {"Cmd+", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(menu::gtk_accelerator(text), expected) << text;
}
