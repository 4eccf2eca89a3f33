// The INI document: whatever load accepts saves and reloads to the same document,
// and saving that again gives the same bytes; a failed load never saves over its file.

#include "common/inifile.h"
#include "tests/fuzz/fuzzsupport.h"

using EasyConfig::IniFile;

namespace {

// Compares two documents in order, section by section and entry by entry, so a renamed, reordered
// or recommented section or entry counts as a change.
bool sameDocument(const IniFile &a, const IniFile &b)
{
    // The section counts are checked first because s advances once per section of a, and equal
    // counts keep that walk inside b.
    if (a.sections().size() != b.sections().size())
        return false;
    auto s = b.sections().begin();
    for (const IniFile::Section &section : a.sections()) {
        if (section.name != s->name || section.comment != s->comment
            || section.trailingComment != s->trailingComment
            || section.entries.size() != s->entries.size())
            return false;
        // Entry counts matched above, so indexing y with i stays in range.
        for (size_t i = 0; i < section.entries.size(); ++i) {
            const IniFile::Entry &x = section.entries[i];
            const IniFile::Entry &y = s->entries[i];
            if (x.key != y.key || x.value != y.value || x.comment != y.comment
                || x.trailingComment != y.trailingComment)
                return false;
        }
        ++s;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the scratch paths are built once per process rather than once per input.
    static const std::string in = FuzzSupport::scratchFile(QStringLiteral("in.conf")).toStdString();
    static const std::string out = FuzzSupport::scratchFile(QStringLiteral("out.conf")).toStdString();
    FuzzSupport::writeFile(QString::fromStdString(in), data, size);

    IniFile loaded;
    const int code = loaded.load(in);
    // Only 0 and the codes 2 to 5 pass; any other value, 1 included, fails the check.
    FUZZ_CHECK(code == 0 || (code >= 2 && code <= 5), "load answered a code it does not define");
    if (code != 0) {
        // After a failed load, save() must answer ERR_INCOMPLETE_DOCUMENT instead of writing, and
        // the byte comparison below confirms in.conf still holds the input exactly.
        FUZZ_CHECK(loaded.save() == IniFile::ERR_INCOMPLETE_DOCUMENT, "a failed load saved over its file");
        const QByteArray after = FuzzSupport::readFile(QString::fromStdString(in));
        FUZZ_CHECK(after == QByteArray(reinterpret_cast<const char *>(data), int(size)),
                   "the file changed after a failed load");
        return 0;
    }
    // The first save's bytes are kept so the save of the reloaded document can be compared with
    // them.
    FUZZ_CHECK(loaded.saveAs(out) == 0, "saving a loaded document failed");
    const QByteArray first = FuzzSupport::readFile(QString::fromStdString(out));

    IniFile reloaded;
    FUZZ_CHECK(reloaded.load(out) == 0, "the saved document does not load");
    FUZZ_CHECK(sameDocument(loaded, reloaded), "save and reload changed the document");
    // Overwriting out.conf here is fine because reloaded was already read from it.
    FUZZ_CHECK(reloaded.saveAs(out) == 0, "saving the reloaded document failed");
    FUZZ_CHECK(FuzzSupport::readFile(QString::fromStdString(out)) == first,
               "the second save differs from the first");
    return 0;
}
