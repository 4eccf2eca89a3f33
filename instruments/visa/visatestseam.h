#ifndef VISATESTSEAM_H
#define VISATESTSEAM_H

#include <string>
#include <utility>
#include <vector>

// For tests only: replaces the usbtmc enumeration by the given resources, each served
// by a terminal device (a pseudo-terminal). On such a device every written message is
// followed by one end-of-message byte (VisaTestSeam::kEndOfMessage), and a reply
// ends at the same byte. A device clear is the single byte kDeviceClear; the far end
// drops what it still had to say and answers with the same byte. The program never calls this; nothing typed can reach it.
namespace VisaTestSeam {
constexpr char kEndOfMessage = '\x04';
constexpr char kDeviceClear = '\x03';
void install(const std::vector<std::pair<std::string, std::string>> &resourceToTty);
void remove();
}

#endif // VISATESTSEAM_H
