/*
 * Defines the inbox's sentinel errors, and GoneError, which wraps kGone under an item's name so a
 * caller can both show the name and test Is(kGone).
 */
#include "share/errors.h"

#include <string>

namespace share {

const base::Error kNotFound("no such set or item");
const base::Error kFolder("folders are not sent, only files");
const base::Error kGone("the file is no longer there");
const base::Error kTooLarge("the file is larger than the outbox takes");

base::Error GoneError(std::string_view name, const base::Error& cause) {
  // With no cause the text ends at kGone's message, e.g. "gone3: the file is no longer there".
  if (!cause) return base::Error::Wrap(name, kGone);
  return base::Error::Wrap(name, kGone, ": " + cause.Text());
}

}  // namespace share
