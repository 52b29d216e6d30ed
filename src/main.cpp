// The desktop application: the shell's run() is the whole program.
#include "shell/gtk/shell.h"

int main(int argc, char** argv) { return korvane::shell::run(argc, argv); }
