// The text rules on the Windows C library, under Wine.
#include "tests/common/text_rules_tests.h"
