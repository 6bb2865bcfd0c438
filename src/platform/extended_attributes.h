#ifndef RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_
#define RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_

// Copies every extended attribute of the open file `from` to the open file
// `to`: user notes, security labels, and POSIX ACLs, which Linux keeps as
// the attributes system.posix_acl_access and system.posix_acl_default.
// True when all were copied (or `from` has none, or its file system keeps
// none); false when one could not be, and `to` may then hold some of them.
// POSIX only; a system without extended attributes has nothing to copy.
bool copyExtendedAttributes(int from, int to);

#endif  // RELJOIN_PLATFORM_EXTENDED_ATTRIBUTES_H_
