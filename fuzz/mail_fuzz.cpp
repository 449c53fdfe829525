// The received-mail parser on any bytes: every text it gives is UTF-8 and
// every attachment file it writes lies inside the attachment folder under a
// safe name.
#include <filesystem>

#include "fuzz_support.h"
#include "platform/mail/mail_message.h"

namespace mail = orvx::platform::mail;
using namespace orvx::fuzz;

namespace {

void checkSafeName(const std::string& name) {
    ORVX_FUZZ_CHECK(utf8(name));
    ORVX_FUZZ_CHECK(name.size() <= 200);
    ORVX_FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos);
    ORVX_FUZZ_CHECK(name.find("..") == std::string::npos);
    ORVX_FUZZ_CHECK(name.empty() || name.front() != '.');
    for (const char c : name) ORVX_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const ScratchFile scratch("unused");
    const std::string_view bytes = bytesOf(data, size);
    checkSafeName(mail::safeAttachmentName(bytes));
    tolerateErrors([&] {
        const auto m = mail::MailMessage::parse(bytes, scratch.folder());
        ORVX_FUZZ_CHECK(utf8(m.from()));
        ORVX_FUZZ_CHECK(utf8(m.subject()));
        ORVX_FUZZ_CHECK(utf8(m.text()));
        for (const auto& to : m.to()) ORVX_FUZZ_CHECK(utf8(to));
        for (const auto& p : m.parts()) {
            ORVX_FUZZ_CHECK(utf8(p.text));
            ORVX_FUZZ_CHECK(utf8(p.fileName));
            checkSafeName(mail::safeAttachmentName(p.fileName));
        }
        for (const auto& f : m.storedFiles())
            ORVX_FUZZ_CHECK(std::filesystem::path(f).parent_path() == scratch.folder());
    });
    // The next input starts with an empty attachment folder.
    for (const auto& e : std::filesystem::directory_iterator(scratch.folder()))
        std::filesystem::remove(e.path());
    return 0;
}
