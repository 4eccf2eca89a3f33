// The probe station's Modbus RTU reply check. The first four bytes choose the request
// (read coils, write all coils, write one coil; slave address, coil, on/off), the rest
// is the reply. An accepted reply has the request's length, a valid CRC, its address
// and function code and the content the request asks for; a read gives the coil byte.
// The well-formed reply to the same request is always accepted, and one with any
// single byte changed never is (CRC-16 catches every such error).

#include "instruments/probestation.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

QByteArray withCrc(QByteArray frame)
{
    const uint16_t crc = modbusCrc16(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int kind = data[0] % 3;
    const char address = char(data[1]);
    const char coil = char(data[2]);
    const bool enable = data[3] & 1;
    const QByteArray reply(reinterpret_cast<const char *>(data + 4), int(size - 4));

    // The frames the worker sends.
    QByteArray request(1, address);
    if (kind == 0)
        request.append("\x01\x00\x00\x00\x08", 5);
    else if (kind == 1)
        request.append("\x0F\x00\x00\x00\x08\x01", 6).append(enable ? '\xFF' : '\x00');
    else
        request.append('\x05').append('\x00').append(coil).append(enable ? '\xFF' : '\x00').append('\x00');
    request = withCrc(request);

    int coils = -1;
    if (checkModbusReply(request, reply, &coils)) {
        const auto *r = reinterpret_cast<const uint8_t *>(reply.constData());
        const int n = reply.size();
        FUZZ_CHECK(n == (kind == 0 ? 6 : 8), "a reply of the wrong length was accepted");
        FUZZ_CHECK(withCrc(reply.left(n - 2)) == reply, "a reply with a bad CRC was accepted");
        FUZZ_CHECK(reply.at(0) == request.at(0) && reply.at(1) == request.at(1),
                   "a reply from another slave or function was accepted");
        if (kind == 0)
            FUZZ_CHECK(r[2] == 1 && coils == r[3], "a read decoded other than its coil byte");
        else
            FUZZ_CHECK(coils == -1, "a write reported coil states");
        if (kind == 1)
            FUZZ_CHECK(reply.mid(2, 4) == QByteArray("\x00\x00\x00\x08", 4), "a write-coils reply of other coils");
        if (kind == 2)
            FUZZ_CHECK(reply == request, "a write-coil reply that is no echo");
    } else {
        FUZZ_CHECK(coils == -1, "a refused reply reported coil states");
    }

    // The well-formed reply, its coil byte (for a read) taken from the input.
    const char state = reply.isEmpty() ? '\x5A' : reply.at(0);
    QByteArray good;
    if (kind == 0)
        good = withCrc(request.left(2).append('\x01').append(state));
    else if (kind == 1)
        good = withCrc(request.left(6));
    else
        good = request;
    coils = -1;
    FUZZ_CHECK(checkModbusReply(request, good, &coils), "a well-formed reply was refused");
    FUZZ_CHECK(kind != 0 || coils == uint8_t(state), "a read decoded the wrong coil states");

    const int at = reply.size() > 1 ? uint8_t(reply.at(1)) % good.size() : 0;
    const char flip = reply.size() > 2 && reply.at(2) != 0 ? reply.at(2) : '\x01';
    QByteArray bad = good;
    bad[at] = char(bad.at(at) ^ flip);
    FUZZ_CHECK(!checkModbusReply(request, bad, nullptr), "a reply with a changed byte was accepted");
    return 0;
}
