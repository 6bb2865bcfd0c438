#ifndef RELJOIN_PLATFORM_FILE_IDENTITY_H_
#define RELJOIN_PLATFORM_FILE_IDENTITY_H_

// Which file a run read: on POSIX its device and inode; on Windows its
// volume's serial number and its file index. Both zero where the system
// cannot tell, and for no file at all.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;

  bool known() const { return device != 0 || inode != 0; }
};

#endif  // RELJOIN_PLATFORM_FILE_IDENTITY_H_
