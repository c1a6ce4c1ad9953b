// What decides, inside an archive, which member describes it, and how an
// archive that can't be read is named: plain functions over names and
// bytes, shared by the hosts that read archives with libarchive.
#ifndef BLURBIT_PLATFORM_ARCHIVE_MEMBER_H_
#define BLURBIT_PLATFORM_ARCHIVE_MEMBER_H_

/// How good a member is as the archive's description: a FILE_ID.DIZ before
/// a DESC.SDI, and of two of a kind the one nearer the root.
struct MemberRank {
  int kind;   // kNoDescription, kFileIdDiz or kDescSdi
  int depth;  // folders above it: 0 at the archive's root
};
const int kNoDescription = 0;
const int kFileIdDiz = 1;
const int kDescSdi = 2;

/// The rank of a regular member named `name` ("FILE_ID.DIZ",
/// "./docs/file_id.diz", "DOCS\DESC.SDI"): its base name after the last
/// "/" or "\" matched regardless of case.  Leading "./" and separators
/// don't count as folders.  An empty name, or one that ends in a
/// separator, has no rank.
MemberRank rankMember(const char* name);
/// True when `a` is to be taken over `b`: of equals, the first stays.
bool outranks(MemberRank a, MemberRank b);
/// True for the member that ends the walk: FILE_ID.DIZ at the root.
bool endsWalk(MemberRank rank);
/// "FILE_ID.DIZ" or "DESC.SDI", as the reasons name the member.
const char* memberLabel(MemberRank rank);

/// The archive formats that have no reader here, named by their first
/// bytes (as the sysop's COMPRESS.CFG identifies them): "ARJ", "ARC",
/// "PAK", "ZOO", "LZX"; nullptr for anything else.
const char* formatWithoutReader(const unsigned char* head, int length);
/// Room for the first bytes that formatWithoutReader and packedByOldRar
/// look at.
const int kArchiveHeadSize = 64;

/// True for a RAR 4 archive whose first file was packed by RAR 2.x (an
/// unpack version below 2.9), whose methods have no reader here.
bool packedByOldRar(const unsigned char* head, int length);

/// Why a member that libarchive could not unpack can't be read, from its
/// error text: "its FILE_ID.DIZ is shrunk" (ZIP methods 1 to 6), "its
/// DESC.SDI is packed -lh1-"; into `why` (room for `size`).  False, `why`
/// untouched, when the text names no method.
bool nameUnpackableMethod(const char* error, MemberRank rank, char* why, int size);

/// Copies `text` into `why` (room for `size`), cut to fit.
void setWhy(char* why, int size, const char* text);

#endif  // BLURBIT_PLATFORM_ARCHIVE_MEMBER_H_
