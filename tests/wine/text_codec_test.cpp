// The Windows runtime's GBK codec against the shared table.
#include "runtime/win32/text_codec.h"

namespace gbk_codec = win32;

#include "tests/common/gbk_codec_tests.h"
