// Replies of the model 2902 source-measure unit (see smufuzz.h).

#include "instruments/smu2902worker.h"
#include "tests/fuzz/smufuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzSmuReplies<SMU2902Worker>(data, size);
}
