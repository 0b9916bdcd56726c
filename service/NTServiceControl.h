// Every operation on the one service "ParlavoVC" once it exists, and the file-present probe.
// Each service operation connects to the manager anew, closes what it opened, and turns every
// failure into its result.
#pragma once

#include "service/ServiceApi.h"

#include <cstdint>
#include <string>

namespace vc {

inline constexpr char16_t kServiceName[] = u"ParlavoVC";

class NTServiceControl {
public:
    explicit NTServiceControl(ServiceApi& api) : api_(api) {}

    // The service's current state code; 0 when it cannot be read.
    std::int32_t ReadServiceState();
    // 0 when the service could be opened and its configuration read; else the error code.
    std::int32_t CheckServiceInstalled();
    // 0 when the manager accepted the start; a refusal also sets StartFailed.
    std::int32_t StartVoiceService();
    // 0 when the stop request was accepted.
    std::int32_t StopVoiceService();
    // Asks for a stop, ignores its answer, and at once asks for the delete; 0 when accepted.
    std::int32_t RemoveVoiceService();
    // True when the file's length can be read.
    bool FilePresent(const std::u16string& path);

    // Process-wide values kept by this module.
    bool StartFailed = false;
    std::u16string AppFolder;

private:
    ServiceApi& api_;
};

} // namespace vc
