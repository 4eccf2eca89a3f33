#ifndef INIFILE_H
#define INIFILE_H

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace EasyConfig {

// Small in-memory INI document: sections of key=value entries, in file order,
// with the comment and blank lines before each item kept for the round trip.
// Text is handled as bytes (callers pass UTF-8); numbers stay in the C locale.
class IniFile
{
public:
    enum Result {
        RET_OK = 0,
        ERR_UNMATCHED_BRACKETS = 2,
        ERR_SECTION_EMPTY = 3,
        ERR_SECTION_ALREADY_EXISTS = 4,
        ERR_PARSE_KEY_VALUE_FAILED = 5,
        ERR_OPEN_FILE_FAILED = 6,
        ERR_NOT_FOUND_KEY = 8,
        ERR_NOT_FOUND_SECTION = 9,
        ERR_SAVE_FILE_FAILED = 10,     // the file could not be written; the old one is intact
        ERR_INCOMPLETE_DOCUMENT = 11,  // the last load failed or stopped early; saving over it would lose data
    };

    struct Entry
    {
        std::string key;
        std::string value;
        std::string comment;         // comment and blank lines before the entry
        std::string trailingComment; // text after "#" on the entry's own line
    };

    struct Section
    {
        std::string name;
        std::string comment;
        std::string trailingComment;
        std::vector<Entry> entries;
    };

    IniFile();

    int load(const std::string &path);
    int save();
    int saveAs(const std::string &path);

    int sectionNames(std::vector<std::string> &names) const;
    int lookup(const std::string &section, const std::string &key, std::string &value,
               std::string &comment);
    int getString(const std::string &section, const std::string &key, std::string &value);
    int getInt(const std::string &section, const std::string &key, int &value);

    int put(const std::string &section, const std::string &key, const std::string &value,
            const std::string &comment);
    int putString(const std::string &section, const std::string &key, const std::string &value);
    int putInt(const std::string &section, const std::string &key, int value);

    void clear();

    const std::string &path() const { return m_path; }
    const std::string &errorText() const { return m_errorText; }
    const std::string &commentDelimiter() const { return m_commentDelimiter; }
    const std::list<Section> &sections() const { return m_sections; }
    // True after a load that failed (the file could not be read, or a parse error
    // stopped it), until the next clear or load; save() then refuses to overwrite
    // that file.
    bool isIncomplete() const { return m_incomplete; }

    static void trim(std::string &text);
    static bool splitAt(const std::string &text, const std::string &separator, std::string &left,
                        std::string &right);

private:
    Section *findSection(const std::string &name);
    int parseHeaderLine(const std::string &content, const std::string &trailingComment,
                        std::string &pendingComment, Section *&current);
    int parseEntryLine(const std::string &content, const std::string &trailingComment,
                       std::string &pendingComment, Section *current);
    std::string serialize() const;
    bool sameFileAsLoaded(const std::string &path) const;

    std::list<Section> m_sections; // list: pointers to sections stay valid while appending
    std::string m_path;
    std::string m_commentDelimiter;
    std::string m_errorText;
    bool m_incomplete = false;
};

} // namespace EasyConfig

// The process-wide document (the program's configuration file).
std::shared_ptr<EasyConfig::IniFile> sharedIniFile();

#endif // INIFILE_H
