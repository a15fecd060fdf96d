// The headless runtime's GBK codec against the shared table.
#include "runtime/headless/text_codec.h"

namespace gbk_codec = headless;

#include "tests/common/gbk_codec_tests.h"
