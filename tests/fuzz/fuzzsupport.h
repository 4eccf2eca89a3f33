#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// Shared pieces of the fuzz targets. Each target defines LLVMFuzzerTestOneInput and
// checks a property of what the parser makes of the input; a broken property aborts,
// which libFuzzer records as a crash and the corpus replay as a failed test.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                          \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

namespace FuzzSupport {

// A private folder for the files a target writes (in memory when /dev/shm exists),
// removed when the process ends; AppPaths points at it, so config/ lies inside.
const QString &scratchDir();
QString scratchFile(const QString &name); // scratchDir()/name
void writeFile(const QString &path, const uint8_t *data, size_t size);
QByteArray readFile(const QString &path);

// Silences Qt's messages: a parser's diagnostics would drown the fuzzer's output.
void quietQtMessages();

} // namespace FuzzSupport

#endif // FUZZSUPPORT_H
