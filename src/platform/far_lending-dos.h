// The far room lent to a child program on MS-DOS.  The room holds all the
// memory DOS had free, so a program started by int 21h 4Bh would find
// none: before the start the room's block is shrunk (4Ah) to what it
// holds, and grown back after.  What was taken from the top of the room
// moves down to just above what the area took from the bottom, so that
// everything kept stays where the room's own places say it is.
#ifndef BLURBIT_PLATFORM_FAR_LENDING_DOS_H_
#define BLURBIT_PLATFORM_FAR_LENDING_DOS_H_

/// Shrinks the room's block to what is taken from it, and frees the rest
/// for a child.  Nothing to do without a room.
void farLendFree();
/// Grows the block back to its size before farLendFree and moves the top
/// back.  False when DOS can't give the memory back (a child stayed
/// resident above the block): the room then keeps what it holds and has
/// nothing free for the rest of the run.
bool farTakeBackFree();

#endif  // BLURBIT_PLATFORM_FAR_LENDING_DOS_H_
