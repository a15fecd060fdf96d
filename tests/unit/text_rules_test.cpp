// The text rules on the host C library.
#include "tests/common/text_rules_tests.h"
