/*
 * Verifies a written workbook by walking its zip structure. It finds the end-of-central-directory
 * record, follows every central-directory entry to its local header, and copies or inflates the
 * entry's data. Each entry's size and CRC-32 are compared against the directory, and .xml and
 * .rels parts must end by closing their root element. checkXlsxFile reads the whole file into
 * memory and hands it to checkXlsx. Each failure returns false with a short reason naming the
 * entry.
 */
#include "spectrumview/spreadsheet/xlsxcheck.h"

#include <QFile>

#include <cstring>

#include <zlib.h>

namespace Spreadsheet {

namespace {

// Callers must keep bytes at through at+3 inside b; the checks in checkXlsx are placed so that
// every read stays in range.
quint32 le32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A negative window size selects raw deflate with no zlib header, as zip entries store it. One
// Z_FINISH call must end the stream and fill out exactly, so output that is short or too long
// fails.
bool inflateRaw(const char *data, qint64 size, QByteArray *out)
{
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.total_out == uLong(out->size());
    inflateEnd(&z);
    return ok;
}

// A part cut short lacks the closing tag of its root element. Cheaper than
// parsing the whole sheet, and a cut is what the temporary files suffer.
bool endsWithRootClose(const QByteArray &xml)
{
    // Skips declarations and comments ("<?xml ...?>", "<!-- -->") to reach the first element. For
    // "<?xml ...?><worksheet ...>...</worksheet>" the root is "worksheet", and the part passes if
    // its trimmed text ends with "</worksheet>".
    int at = 0;
    while (true) {
        at = xml.indexOf('<', at);
        if (at < 0 || at + 1 >= xml.size())
            return false;
        const char next = xml.at(at + 1);
        if (next != '?' && next != '!')
            break;
        ++at;
    }
    int end = at + 1;
    // The name ends at whitespace, '/' or '>', so attributes and a self-closing slash are not part
    // of it.
    while (end < xml.size() && !strchr(" \t\r\n/>", xml.at(end)))
        ++end;
    const QByteArray root = xml.mid(at + 1, end - at - 1);
    if (root.isEmpty())
        return false;
    // A root that closes itself ("<a/>") is complete as well.
    QByteArray tail = xml.trimmed();
    if (tail.endsWith("</" + root + '>'))
        return true;
    // A self-closing root such as "<Types/>" passes only when no further '<' follows it.
    return tail.endsWith("/>") && xml.indexOf('<', at + 1) < 0;
}

} // namespace

bool checkXlsx(const QByteArray &bytes, QString *error)
{
    const qint64 size = bytes.size();
    // End of central directory: 22 bytes plus a comment of at most 65535.
    qint64 end = -1;
    // Scanning backwards from the last possible position finds the record nearest the end. A file
    // shorter than 22 bytes skips the loop and fails below.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
        if (le32(bytes, at) == 0x06054b50u) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail(error, QStringLiteral("no zip directory"));
    // Total entry count at offset 10, directory start at offset 16 of the end record.
    const int entries = le16(bytes, end + 10);
    qint64 at = le32(bytes, end + 16);
    if (entries == 0)
        return fail(error, QStringLiteral("empty archive"));
    for (int i = 0; i < entries; ++i) {
        // Each entry's fixed 46-byte header must finish before the end record, and it must carry
        // the central-header signature.
        if (at + 46 > end || le32(bytes, at) != 0x02014b50u)
            return fail(error, QStringLiteral("broken zip directory"));
        const int method = le16(bytes, at + 10);
        const quint32 crc = le32(bytes, at + 16);
        const qint64 packed = le32(bytes, at + 20);
        const qint64 unpacked = le32(bytes, at + 24);
        const int nameLength = le16(bytes, at + 28);
        const int extraLength = le16(bytes, at + 30);
        const int commentLength = le16(bytes, at + 32);
        const qint64 local = le32(bytes, at + 42);
        const QString name = QString::fromUtf8(bytes.mid(at + 46, nameLength));
        // The next central entry follows this one's variable-length name, extra field and comment.
        at += 46 + nameLength + extraLength + commentLength;

        if (local + 30 > size || le32(bytes, local) != 0x04034b50u)
            return fail(error, QStringLiteral("broken entry %1").arg(name));
        // Data starts after the local header's own name and extra lengths (offsets 26 and 28),
        // which may differ from the central ones.
        const qint64 data = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
        if (data + packed > size)
            return fail(error, QStringLiteral("short entry %1").arg(name));
        QByteArray content;
        if (method == 0) {
            content = bytes.mid(data, packed);
        } else if (method == 8) {
            // The buffer is sized to the recorded unpacked size, so inflateRaw can demand exactly
            // that many bytes.
            content.resize(int(unpacked));
            if (!inflateRaw(bytes.constData() + data, packed, &content))
                return fail(error, QStringLiteral("cannot inflate %1").arg(name));
        } else {
            return fail(error, QStringLiteral("unknown compression of %1").arg(name));
        }
        // Stored entries must also match the recorded unpacked size; the CRC-32 is computed over
        // the final content.
        if (content.size() != unpacked
            || crc32(0L, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())) != crc)
            return fail(error, QStringLiteral("damaged entry %1").arg(name));
        // Only parts named .xml or .rels get the closing-tag check; other entries pass on size and
        // CRC alone.
        if ((name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels")))
            && !endsWithRootClose(content))
            return fail(error, QStringLiteral("incomplete %1").arg(name));
    }
    return true;
}

bool checkXlsxFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    return checkXlsx(file.readAll(), error);
}

} // namespace Spreadsheet
