; sum: parallel sum of 32 numbers by a balanced binary tree.
;
; What it computes: reads 32 integers with READINT (from sum.txt: type
; INPUT sum.txt at the prompt before GO) and writes their sum:  Sum: 726
;
; How: the numbers go to A[0..31] (words 4..35). Round h = 1, 2, 4, 8, 16
; opens a region of 16/h processors j = 0 .. 16/h - 1 (PUSHPATTERN, the
; bounds, PATTERN) in which each processor adds the right half of its
; subtree to the left half:  A[2hj] := A[2hj] + A[2hj + h].
; After the round for h, A[2hj] holds the sum of the 2h numbers from 2hj
; on; after five rounds A[0] holds the total. All processors of a round
; read (SIMPLEVALUE) in steps before the step in which they all write
; (SIMPLEASSIGN), so no round sees another's partial results. OLDPATTERN
; closes the region. h lives in word 3, where every processor reads it.
;
; Parallel time and work: log2(32) = 5 rounds of one parallel assignment
; each, so Par Time 5; the rounds put 16 + 8 + 4 + 2 + 1 = 31 processors
; to work, which is the n - 1 = 31 additions a single processor would do,
; so Seq Time 31; the first round is the widest: MaxProcessor 16.
; Reading the input and updating h are bookkeeping, not part of the
; algorithm: ACTIVE switches the counting of assignments off around them.
;
; Run:  pram sum, then INPUT sum.txt and GO at the prompt.

        PROGRAM 33, 2, 32, main ; globals h (word 3), A[0..31] (words 4..35)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; i := 0 (word 3 counts the input first)
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 4              ; read A[i]
        LOCALVALUE 3
        INDEX 0, 31, 1, @
        READINT
        LOCALVAR 3              ; i := i + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until i = 32
        CONSTANT 32
        LESS 1
        NOTDO read
        LOCALVAR 3              ; h := 1
        CONSTANT 1
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

round:  PUSHPATTERN             ; processors j = 0 .. 16/h - 1
        CONSTANT 0
        CONSTANT 16
        LOCALVALUE 3
        DIVIDE
        CONSTANT 1
        SUBTRACT
        PATTERN none
        LOCALVAR 4              ; &A[2hj]
        PUSHNAME @
        LOCALVALUE 3
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        INDEX 0, 31, 1, @
        LOCALVAR 4              ; A[2hj]
        PUSHNAME @
        LOCALVALUE 3
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 4              ; A[2hj + h]
        PUSHNAME @
        LOCALVALUE 3
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        LOCALVALUE 3
        ADD
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; the round's one counted step
        OLDPATTERN
        GOTO next
none:   POPPATTERN              ; an empty range activates nobody
next:   ACTIVE                  ; h := 2h, not counted
        LOCALVAR 3
        LOCALVALUE 3
        CONSTANT 2
        MULTIPLY
        SIMPLEASSIGN
        ACTIVE
        LOCALVALUE 3            ; until h = 32
        CONSTANT 32
        LESS 1
        NOTDO round

        CONSTANT 'Sum:'
        CONSTANT ' '
        WRITESTR 2, 5
        LOCALVALUE 4            ; A[0]
        WRITEINT
        ENDPROG
