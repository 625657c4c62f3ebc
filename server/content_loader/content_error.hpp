// The error every content reader returns: which file, which entry, and what is wrong with it.
#pragma once

#include <string>

namespace content {

struct ContentError {
  std::string file;     // file name, for example "cards.json"
  std::string entry;    // the card, item or key the problem is in; empty for the file as a whole
  std::string message;  // what is wrong

  // "cards.json: FireDrake: unknown effect \"Firestorm\"" (the entry part only when there is one).
  std::string text() const;
};

}  // namespace content
