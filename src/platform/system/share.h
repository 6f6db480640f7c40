#pragma once
// The mail composer and the share sheet. The desktop has neither: each request is
// recorded (for tests and the developer) and logged without its texts.
#include <string>
#include <vector>

namespace platform::share {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
};

void composeMail(Mail mail);
void shareText(std::string text);

const std::vector<Mail>& mails();
const std::vector<std::string>& shared();
void reset();

}  // namespace platform::share
