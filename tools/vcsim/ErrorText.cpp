// The system's message texts for the Windows error codes, as sc and reg print them.
#include "ErrorText.h"

#include <map>

namespace vc::vcsim {

// Returns the message for a Windows error code; a code missing from the table yields "Unknown
// error." instead of failing, so formatFailure can print any code it is given.
std::string errorText(std::uint32_t code) {
    // Function-local static, built once on the first call; its entries point to string literals,
    // so the returned texts stay valid for the whole program. To support a new code, add a pair
    // here; if a key appears twice, std::map keeps the first pair and silently drops the second.
    static const std::map<std::uint32_t, const char*> texts = {
        {1, "Incorrect function."},
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {6, "The handle is invalid."},
        {8, "Not enough memory resources are available to process this command."},
        {87, "The parameter is incorrect."},
        {122, "The data area passed to a system call is too small."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {206, "The filename or extension is too long."},
        {1016, "An I/O operation initiated by the registry failed unrecoverably. The registry "
               "could not read in, or write out, or flush, one of the files that contain the "
               "system's image of the registry."},
        {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
        {1051, "A stop control has been sent to a service that other running services are "
               "dependent on."},
        {1052, "The requested control is not valid for this service."},
        {1053, "The service did not respond to the start or control request in a timely "
               "fashion."},
        {1055, "The service database is locked."},
        {1056, "An instance of the service is already running."},
        {1058, "The service cannot be started, either because it is disabled or because it has "
               "no enabled devices associated with it."},
        {1060, "The specified service does not exist as an installed service."},
        {1061, "The service cannot accept control messages at this time."},
        {1062, "The service has not been started."},
        {1065, "The database specified does not exist."},
        {1066, "The service has returned a service-specific error code."},
        {1067, "The process terminated unexpectedly."},
        {1069, "The service did not start due to a logon failure."},
        {1072, "The specified service has been marked for deletion."},
        {1073, "The specified service already exists."},
        {1077, "No attempts to start the service have been made since the last boot."},
        {1078, "The name is already in use as either a service name or a service display name."},
        {1722, "The RPC server is unavailable."},
    };
    // The lookup is by exact numeric code only. Codes near a listed one, such as 4 or 1059, still
    // get the fallback text.
    const auto found = texts.find(code);
    // The const char* becomes a std::string on return. For example, errorText(1060) gives the "not
    // an installed service" sentence, and errorText(4) gives "Unknown error.".
    return found != texts.end() ? found->second : "Unknown error.";
}

} // namespace vc::vcsim
