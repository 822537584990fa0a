/*
 * The process exit status is whatever quillane::shell::run() returns.
 */
#include "shell/run.hpp"

int main() { return quillane::shell::run(); }
