// The plain-text summary of a report.

#include <string>

#include "tarn/core/report.hpp"

namespace tarn {

std::string ValidationReport::display() const {
    // Built whole, then handed out at once: callers print it in one write.
    std::string text;
    text.reserve(256 + failures.size() * 96);
    text += profile == ValidationProfile::PdfUa1 ? "PDF/UA" : "PDF/A";
    text += " validation\n";
    text += "Profile: ";
    text += tarn::display(profile);
    text += '\n';
    text += "Result: ";
    text += is_compliant ? "no failures in implemented checks" : "failed";
    text += '\n';
    text += "Rules: " + std::to_string(rules.passed) + " passed, " +
            std::to_string(rules.failed) + " failed, " + std::to_string(rules.total) +
            " total\n";
    text += "Checks: " + std::to_string(checks.failed) + " failed\n";
    text += "Document: PDF " + document.version + ", " + std::to_string(document.page_count) +
            " page(s), " + std::to_string(document.object_count) + " object(s)\n";
    for (const ValidationFailure& failure : failures) {
        text += failure.display();
        text += '\n';
    }
    return text;
}

}  // namespace tarn
