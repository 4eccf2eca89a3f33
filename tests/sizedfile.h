#ifndef TESTS_SIZEDFILE_H
#define TESTS_SIZEDFILE_H

#include <QByteArray>

// A text file of exactly `size` bytes for the read-limit tests: `head`, then the lines
// "100000,<value>", "100001,<value>", ... as many as fit, with blanks in front of the
// last line's value to make up the size. `lines` gets the number of those lines: a
// reader that reads the file at all reads every one of them, the last one included.
inline QByteArray numberedLinesOfSize(qint64 size, const QByteArray &head, const QByteArray &value,
                                      int *lines)
{
    QByteArray bytes = head;
    bytes.reserve(int(size));
    int count = 0;
    for (;;) {
        const QByteArray line = QByteArray::number(100000 + count) + ',' + value + '\n';
        if (bytes.size() + line.size() > size)
            break;
        bytes += line;
        ++count;
    }
    bytes.insert(bytes.size() - value.size() - 1, QByteArray(int(size - bytes.size()), ' '));
    *lines = count;
    return bytes;
}

#endif // TESTS_SIZEDFILE_H
