/*
 * Stands in for a CommPortBase so a worker's commands and replies can be checked without hardware.
 * Each write is recorded in wire and its command, stripped of trailing zeros and line feeds, goes
 * to responder; the reply queues in input for read. failNextWrites and reopenWorks let tests drive
 * failure and recovery, and the counters show what the worker did.
 */
#ifndef RECORDINGPORT_H
#define RECORDINGPORT_H

#include "instruments/commportbase.h"

#include <QByteArray>
#include <QList>
#include <functional>

// A port that records what would go on the wire and answers like an instrument.
// Serial link: every counted byte goes out. USB link: the last counted byte does not.
class RecordingPort : public CommPortBase
{
public:
    enum Link { Serial, Usb };
    explicit RecordingPort(Link link) : link(link) {}

    Link link;
    QList<QByteArray> wire;                                   // one entry per write
    std::function<QByteArray(const QByteArray &)> responder; // command (no LF/zero) -> reply
    QByteArray input;                                         // what the instrument has sent
    // Writes still to fail; each failure uses one.
    int failNextWrites = 0;
    bool closedByFailure = false;
    bool reopenWorks = true;
    int reopenCalls = 0;
    int drainCalls = 0;

    std::vector<std::string> getPortList() override { return {}; }
    bool open(const char *, int) override { return true; }
    void close() override {}
    int write(const char *data, int length) override
    {
        if (closedByFailure)
            return -1;
        if (failNextWrites > 0) {
            --failNextWrites;
            // A failed USB write also counts as closing the port, so reads and writes fail until
            // reopenAfterFailure succeeds; a failed serial write leaves the port usable.
            closedByFailure = link == Usb;
            return link == Usb ? -101 : -1;
        }
        QByteArray bytes;
        if (link == Serial)
            bytes = QByteArray(data, length);
        else if (length > 1)
            bytes = QByteArray(data, length - 1);
        wire << bytes;
        if (responder) {
            QByteArray command = bytes;
            while (command.endsWith('\0') || command.endsWith('\n'))
                command.chop(1);
            input += responder(command);
        }
        // USB writes report one byte fewer than asked for.
        return bytes.size();
    }
    int read(char *buffer, int length, int) override
    {
        if (closedByFailure)
            return -1;
        // Never waits: it hands over at most what is queued and ignores the time-out.
        const int n = qMin(length, input.size());
        memcpy(buffer, input.constData(), static_cast<size_t>(n));
        input.remove(0, n);
        return n;
    }
    void setTermCharEnable(bool, char) override {}
    std::string findDevice() override { return "RetNull"; }
    int drain() override
    {
        ++drainCalls;
        const int n = input.size();
        input.clear();
        return n;
    }
    bool reopenAfterFailure() override
    {
        ++reopenCalls;
        // Succeeds only after a failure closed the port and while reopenWorks is set.
        if (!closedByFailure || !reopenWorks)
            return false;
        closedByFailure = false;
        return true;
    }
};

#endif // RECORDINGPORT_H
