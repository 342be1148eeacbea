// The window tests of the controls run in the same application object as
// those of the shell.
#include "../shell/qtapplication.cpp"
