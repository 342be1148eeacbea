// One application object for the window tests of this program.
#include "support/qtenvironment.h"

TAMSEL_QT_TEST_ENVIRONMENT("test_uibase")
