#ifndef VISALIB_H
#define VISALIB_H

// The VISA calls the USB port needs, with the standard's names, types and status
// values, implemented on the Linux usbtmc driver. Resources are named
// "USB0::0xVVVV::0xPPPP::SERIAL::INSTR" and can only be opened after being found.

#include <cstdint>

typedef int32_t ViStatus;
typedef uint32_t ViUInt32;
typedef uint32_t ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef uint32_t ViAttr;
typedef uint64_t ViAttrState;
typedef uint32_t ViAccessMode;
typedef char ViChar;
typedef unsigned char ViByte;

#define VI_NULL 0
#define VI_FIND_BUFLEN 256

#define VI_SUCCESS ((ViStatus)0)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001E)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6)

#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001A)
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038)

ViStatus viOpenDefaultRM(ViSession *rm);
ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count,
                    ViChar desc[VI_FIND_BUFLEN]);
ViStatus viOpen(ViSession rm, const char *name, ViAccessMode mode, ViUInt32 timeout,
                ViSession *vi);
ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value);
ViStatus viRead(ViSession vi, ViByte *buffer, ViUInt32 count, ViUInt32 *returned);
ViStatus viWrite(ViSession vi, const ViByte *buffer, ViUInt32 count, ViUInt32 *returned);
// Device clear: the instrument drops its pending input and output.
ViStatus viClear(ViSession vi);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[256]);
ViStatus viClose(ViObject object);

#endif // VISALIB_H
