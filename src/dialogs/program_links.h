// The program's own web addresses and credits, shown by the information
// dialog; kept here so that they change in one place.
#pragma once

namespace mirt {

// The forums the archive comes from.
constexpr const char* kForumsAddress = "https://forums.example.org/";
// The program's page on that site.
constexpr const char* kProgramPageAddress = "https://forums.example.org/mirt/";
// Where the program can be supported.
constexpr const char* kDonationAddress = "https://forums.example.org/mirt/donate";

// The two lines of the information dialog's credits field.
constexpr const char* kCredits =
    "Reader and search by the MIRT authors.\r\nThanks to every forum member who tested it.";

}  // namespace mirt
