// User and group IDs for the accounts a test writes into its state root's "accounts" file, chosen at run time
// among the IDs no account of this machine holds: the machine's name service knows neither a user nor a group
// by them, and neither is the runner's own. So a test account never shares its ID (and the files an impersonated
// test account makes never share their owner) with a real account, whatever accounts the machine has.
//
// Index 0, 1, 2... gives distinct IDs, the same for the whole process; a test account's user ID serves as its
// own group's ID as well.
#pragma once

#include <cstdint>
#include <string>

uint32_t CvTestAccountId(unsigned index);

// text with each "{0}", "{1}", ... replaced by the decimal CvTestAccountId of that index: for account files
// and security descriptors that name test accounts ("user:alice:{0}:{0}:Alice:x", "S-1-22-1-{0}").
std::string CvWithTestAccountIds(std::string text);
std::u16string CvWithTestAccountIds(std::u16string text);
