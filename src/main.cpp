#include "shell/run.hpp"

int main() { quillane::shell::run(); }
