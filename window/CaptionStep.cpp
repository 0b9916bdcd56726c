// The last step of the load event: the fixed captions and tooltips rebuilt through the lookup.
#include "window/CaptionStep.h"

#include "window/frmVctoolDesign.h"

namespace vc {

void localiseCaptions(FormHost& host, const std::u16string& languageName,
                      const Translate& translate) {
    if (languageName == u"English")
        return;
    // Each word is its own lookup, made left to right before its row is joined.
    const auto T = [&](const char16_t* english) { return translate(std::u16string(english)); };

    const auto voiceChatServer = T(u"Voice Chat Server");
    const auto tool = T(u"Tool");
    host.setCaption(lblts, u"Parlavo " + voiceChatServer + u" " + tool);

    const auto service = T(u"Service");
    const auto status = T(u"Status");
    host.setCaption(Label2, service + u" " + status);

    struct Command {
        Ctl control;
        const char16_t* word;
    };
    for (const Command& command : {Command{lblStart, u"Start"}, Command{lblStop, u"Stop"},
                                   Command{lblRestart, u"Restart"}}) {
        host.setCaption(command.control, T(command.word));
        const auto word = T(command.word);
        const auto serviceWord = T(u"Service");
        host.setToolTip(command.control, word + u" " + serviceWord);
    }
}

} // namespace vc
