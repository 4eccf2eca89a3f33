// Test helper: a Modbus RTU unit of eight coils served by libmodbus on a serial line.
// Arguments: device, unit address, seconds of silence after which it ends by itself.
// Prints every request it receives as hex, one line each.
#include <modbus.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    modbus_t *ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (!ctx)
        return 1;
    modbus_set_slave(ctx, std::atoi(argv[2]));
    modbus_set_indication_timeout(ctx, static_cast<uint32_t>(std::atoi(argv[3])), 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(8, 0, 0, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int n = modbus_receive(ctx, query);
        if (n < 0)
            break; // silence for the whole time-out: done
        if (n == 0)
            continue; // a frame for another unit
        for (int i = 0; i < n; ++i)
            std::printf("%02X%s", query[i], i + 1 < n ? " " : "\n");
        std::fflush(stdout);
        modbus_reply(ctx, query, n, map);
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
