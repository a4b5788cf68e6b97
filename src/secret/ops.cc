/*
 * Fills an Ops record whose every field is bound to the same-named free function of secret.h.
 */
#include "secret/ops.h"

#include "secret/secret.h"

namespace secret {

Ops KeyringOps() {
  return {.Get = Get,
          .Has = Has,
          .Set = Set,
          .Delete = Delete,
          .Available = Available,
          .Problem = Problem,
          .GetToken = GetToken,
          .SetToken = SetToken,
          .DeleteToken = DeleteToken};
}

}  // namespace secret
