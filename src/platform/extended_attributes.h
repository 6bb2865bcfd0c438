#ifndef RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_
#define RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_

#include "platform/status.h"

// Copies every extended attribute of the open file `from` to the open file
// `to`: user notes, security labels, and POSIX ACLs, which Linux keeps as
// the attributes system.posix_acl_access and system.posix_acl_default.
// Succeeds when all were copied (or `from` has none, or its file system
// keeps none); when one could not be, `to` may hold some of them. POSIX
// only; a system without extended attributes has nothing to copy.
Status copyExtendedAttributes(int from, int to);

#endif  // RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_
