// The texts of the server's window, its dialogs and its messages.
#pragma once

namespace ServerStrings {

// Inline constants, so each file that includes this header shares one definition.
inline constexpr const char* kFrameTitle = "Halvorsten Vorlatix Server";
inline constexpr const char* kUntitled = "Untitle";
inline constexpr const char* kAppTitle = "Vorlatix";
// The compiler joins the two pieces as they stand; the space that ends the first one keeps "take"
// and "longer" apart.
inline constexpr const char* kOrientText =
    "If this check box is ON, the system will have ability to process upside-down forms, but it may take "
    "longer time than normal process. ";
inline constexpr const char* kScaleText =
    "If this check box is ON, the system will have ability to process  forms scanned with different "
    "resolutions and/or devices, but it may take longer time than normal process. ";
// The range is only wording here; changing it does not change which angles are accepted.
inline constexpr const char* kSkewText = "Set maximum skew angle (0 - 5 degree):";
inline constexpr const char* kBookOpenMessage =
    "You have data entry book open. Use \\\"Vorlatix--Start--Shut Down\\\" menu in Excel.";
inline constexpr const char* kWarningText = "Set warning level:";
inline constexpr const char* kOptionsCaption = "Options";

}  // namespace ServerStrings
