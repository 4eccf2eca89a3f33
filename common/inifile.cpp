/*
 * Reads an INI-style text file into an ordered list of sections and entries, keeping the comment
 * and blank lines before each item so that serialize can write them back. load splits the text
 * into lines and passes each non-comment line to parseHeaderLine or parseEntryLine, which append
 * to m_sections and move the current-section pointer. lookup, getString and getInt read through
 * findSection, while put, putString and putInt create or update entries. A failed load sets
 * m_incomplete, and saveAs then refuses to write over that same file.
 */
#include "common/inifile.h"
#include "common/filereplace.h"
#include "common/regularfile.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

namespace EasyConfig {

namespace {
const char *const kByteOrderMark = "\xEF\xBB\xBF";
}

// The delimiter marks whole-line comments and trailing comments alike; load, serialize and put all
// use it.
IniFile::IniFile()
    : m_commentDelimiter("#")
{
}

// Bytes go through unsigned char so that UTF-8 bytes above 127 never reach isspace as negative
// values. For example, "  a=b \r" becomes "a=b", and an all-space string becomes empty.
void IniFile::trim(std::string &text)
{
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    size_t end = text.size();
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    text = text.substr(begin, end - begin);
}

// Splits at the first occurrence only, so "a = b=c" gives key "a" and value "b=c". Without a
// separator, the whole trimmed text goes to left and false is returned.
bool IniFile::splitAt(const std::string &text, const std::string &separator, std::string &left,
                      std::string &right)
{
    const size_t pos = text.find(separator);
    if (pos == std::string::npos) {
        left = text;
        right.clear();
        trim(left);
        return false;
    }
    left = text.substr(0, pos);
    right = text.substr(pos + separator.size());
    trim(left);
    trim(right);
    return true;
}

// Linear search on the exact name, so the first match wins; the empty name finds the leading
// nameless section.
IniFile::Section *IniFile::findSection(const std::string &name)
{
    for (Section &s : m_sections) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// The error text and the comment delimiter are kept.
void IniFile::clear()
{
    m_sections.clear();
    m_path.clear();
    m_incomplete = false;
}

// Text after the first ']' is ignored. The comment and blank lines gathered before the header
// become the section's comment, and load clears them after RET_OK. Because m_sections is a list,
// the pointer stored in current stays valid through later appends.
int IniFile::parseHeaderLine(const std::string &content, const std::string &trailingComment,
                             std::string &pendingComment, Section *&current)
{
    const size_t close = content.find(']');
    if (close == std::string::npos) {
        m_errorText = "no matched ] found";
        return ERR_UNMATCHED_BRACKETS;
    }
    if (close == 1) {
        m_errorText = "section name is empty";
        return ERR_SECTION_EMPTY;
    }
    std::string name = content.substr(1, close - 1);
    trim(name);
    if (findSection(name)) {
        m_errorText = "section " + name + "already exist";
        return ERR_SECTION_ALREADY_EXISTS;
    }
    m_sections.push_back(Section{name, pendingComment, trailingComment, {}});
    current = &m_sections.back();
    return RET_OK;
}

// current is never null: load creates a leading nameless section before the first line is parsed.
int IniFile::parseEntryLine(const std::string &content, const std::string &trailingComment,
                            std::string &pendingComment, Section *current)
{
    std::string key, value;
    if (!splitAt(content, "=", key, value)) {
        m_errorText = "parse line failed:" + content;
        return ERR_PARSE_KEY_VALUE_FAILED;
    }
    current->entries.push_back(Entry{key, value, pendingComment, trailingComment});
    return RET_OK;
}

int IniFile::load(const std::string &path)
{
    clear();
    m_path = path;
    // Only a regular file is read: a directory or a FIFO must not pass for an empty
    // document, nor block. A failed load also keeps save() from replacing the file.
    std::string text;
    if (!RegularFile::readAll(path, &text)) {
        m_errorText = "open" + path + " file failed";
        m_incomplete = true;
        return ERR_OPEN_FILE_FAILED;
    }

    // Entries that come before any header land in this nameless section, which serialize writes
    // without a header.
    m_sections.push_back(Section{});
    Section *current = &m_sections.back();
    std::string pendingComment;
    std::string line;
    size_t pos = 0;
    bool firstLine = true;
    // A final line without '\n' is still parsed. A trailing '\n' adds no extra empty line, because
    // pos then equals the size.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        line.assign(text, pos, end - pos);
        pos = end + 1;
        // A byte-order mark left by Windows editors is not part of the first line.
        if (firstLine && line.compare(0, 3, kByteOrderMark) == 0)
            line.erase(0, 3);
        firstLine = false;
        // trim also drops the CR of Windows line ends
        trim(line);
        // Blank lines are kept as "\n" so that serialize reproduces them.
        if (line.empty()) {
            pendingComment += "\n";
            continue;
        }
        if (line.compare(0, m_commentDelimiter.size(), m_commentDelimiter) == 0) {
            pendingComment += line + "\n";
            continue;
        }
        std::string content, trailingComment;
        // The split is at the first delimiter, so a value cannot hold "#". For example, "k = v #
        // note" gives content "k = v" and trailing comment "note", which is stored without the
        // delimiter.
        splitAt(line, m_commentDelimiter, content, trailingComment);
        const int ret = content.compare(0, 1, "[") == 0
                            ? parseHeaderLine(content, trailingComment, pendingComment, current)
                            : parseEntryLine(content, trailingComment, pendingComment, current);
        if (ret != RET_OK) {
            m_incomplete = true;
            return ret;
        }
        // The gathered comment now belongs to the item just parsed.
        pendingComment.clear();
    }
    return RET_OK;
}

// For example, put's comment "x" becomes the block "#x" with no newline, and one is added after it
// here. A trailing comment is written as " #note", which load trims back to "note".
std::string IniFile::serialize() const
{
    std::string out;
    for (const Section &s : m_sections) {
        out += s.comment;
        if (!s.name.empty()) {
            out += "[" + s.name + "]";
            if (!s.trailingComment.empty())
                out += " " + m_commentDelimiter + s.trailingComment;
            out += "\n";
        }
        for (const Entry &e : s.entries) {
            out += e.comment;
            if (!e.comment.empty() && out.back() != '\n')
                out += "\n";
            out += e.key + "=" + e.value;
            if (!e.trailingComment.empty())
                out += " " + m_commentDelimiter + e.trailingComment;
            out += "\n";
        }
    }
    // A first key that itself starts with a byte-order mark would lose it to load's
    // stripping; one more mark in front keeps it.
    if (out.compare(0, 3, kByteOrderMark) == 0)
        out.insert(0, kByteOrderMark);
    return out;
}

// Besides equal strings, two paths that stat to the same device and inode count as the same file.
// If either path cannot be stat'ed, the result is false.
bool IniFile::sameFileAsLoaded(const std::string &path) const
{
    if (path == m_path)
        return true;
    struct stat a, b;
    if (::stat(path.c_str(), &a) != 0 || ::stat(m_path.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int IniFile::save()
{
    return saveAs(m_path);
}

// Replaced whole through the shared file replacement, so a failed or interrupted write
// never leaves a truncated configuration behind.
int IniFile::saveAs(const std::string &path)
{
    // Saving to some other file is still allowed, even when the load failed.
    if (m_incomplete && sameFileAsLoaded(path)) {
        m_errorText = "not saved: " + path + " was not loaded completely";
        return ERR_INCOMPLETE_DOCUMENT;
    }
    const std::string failed = "save" + path + " file failed";
    if (path.empty()) {
        m_errorText = failed;
        return ERR_SAVE_FILE_FAILED;
    }
    // The path's bytes stand as given, whatever the locale's encoding.
    if (!FileReplace::replaceContents(QFile::decodeName(QByteArray::fromStdString(path)),
                                      QByteArray::fromStdString(serialize()))) {
        m_errorText = failed;
        return ERR_SAVE_FILE_FAILED;
    }
    return RET_OK;
}

// Appends without clearing names, and includes the leading empty name. The count returned is the
// size of the whole vector.
int IniFile::sectionNames(std::vector<std::string> &names) const
{
    for (const Section &s : m_sections)
        names.push_back(s.name);
    return int(names.size());
}

// The first entry with the key wins, and comment receives the lines kept before it.
int IniFile::lookup(const std::string &section, const std::string &key, std::string &value,
                    std::string &comment)
{
    Section *s = findSection(section);
    if (!s) {
        m_errorText = "not find the section " + section;
        return ERR_NOT_FOUND_SECTION;
    }
    for (const Entry &e : s->entries) {
        if (e.key == key) {
            value = e.value;
            comment = e.comment;
            return RET_OK;
        }
    }
    m_errorText = "not find the key " + key;
    return ERR_NOT_FOUND_KEY;
}

int IniFile::getString(const std::string &section, const std::string &key, std::string &value)
{
    std::string comment;
    return lookup(section, key, value, comment);
}

// atoi makes any non-numeric text 0. An empty value leaves value untouched but still returns
// RET_OK.
int IniFile::getInt(const std::string &section, const std::string &key, int &value)
{
    std::string text, comment;
    const int ret = lookup(section, key, text, comment);
    if (ret == RET_OK && !text.empty())
        value = std::atoi(text.c_str());
    return ret;
}

// An empty section name that is missing, as after clear, is created at the front so that it comes
// before every header. On update, the comment block is replaced even by an empty one, while the
// trailing comment stays.
int IniFile::put(const std::string &section, const std::string &key, const std::string &value,
                 const std::string &comment)
{
    Section *s = findSection(section);
    if (!s) {
        if (section.empty()) {
            m_sections.push_front(Section{});
            s = &m_sections.front();
        } else {
            m_sections.push_back(Section{section, {}, {}, {}});
            s = &m_sections.back();
        }
    }
    const std::string block = comment.empty() ? std::string() : m_commentDelimiter + comment;
    for (Entry &e : s->entries) {
        if (e.key == key) {
            e.value = value;
            e.comment = block;
            return RET_OK;
        }
    }
    s->entries.push_back(Entry{key, value, block, {}});
    return RET_OK;
}

int IniFile::putString(const std::string &section, const std::string &key, const std::string &value)
{
    return put(section, key, value, std::string());
}

int IniFile::putInt(const std::string &section, const std::string &key, int value)
{
    // 16 bytes hold "-2147483648" and its NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return put(section, key, buf, std::string());
}

} // namespace EasyConfig

namespace {
// Made during static initialisation and never destroyed; at exit only cleared.
std::shared_ptr<EasyConfig::IniFile> &sharedInstance()
{
    static EasyConfig::IniFile *file = new EasyConfig::IniFile;
    static std::shared_ptr<EasyConfig::IniFile> ptr(file, [](EasyConfig::IniFile *f) { f->clear(); });
    return ptr;
}
// Calling it here builds the instance during static initialisation rather than on the first use.
[[maybe_unused]] const bool sharedInstanceMade = (sharedInstance(), true);
} // namespace

std::shared_ptr<EasyConfig::IniFile> sharedIniFile()
{
    return sharedInstance();
}
