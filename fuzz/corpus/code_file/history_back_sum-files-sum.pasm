; sum: parallel sum of n numbers by a balanced binary tree.
;
; What it computes: reads n (1 to 32) and then n integers with READINT
; (from sum.txt: type INPUT sum.txt at the prompt before GO) and writes
; their sum:  Sum: 726
;
; How: the numbers go to A[0..n-1] (words 5..36). Round h = 1, 2, 4, ...
; while h < n opens a region of the processors j = 0 .. (n - h - 1) / 2h
; (PUSHPATTERN, the bounds, PATTERN), those whose subtree has a right
; half, and each adds the right half of its subtree to the left half:
;     A[2hj] := A[2hj] + A[2hj + h].
; After the round for h, A[2hj] holds the sum of the 2h numbers from 2hj
; on (or of those up to n - 1); when h reaches n, A[0] holds the total.
; All processors of a round read (SIMPLEVALUE) in steps before the step in
; which they all write (SIMPLEASSIGN), so no round sees another's partial
; results. OLDPATTERN closes the region. n lives in word 3 and h in word 4,
; where every processor reads them.
;
; Parallel time and work: log2(n) rounds (rounded up) of one parallel
; assignment each, so Par Time = ceil(log2 n); every addition joins two
; partial sums, so the rounds make the n - 1 additions a single processor
; would make: Seq Time n - 1; the first round is the widest, n / 2
; processors (rounded down). For n = 32 (sum.txt): Par Time 5, Seq Time
; 31, MaxProcessor 16. Reading the input and updating h are bookkeeping,
; not part of the algorithm: ACTIVE switches the counting of assignments
; off around them.
;
; Run:  pram sum, then INPUT sum.txt and GO at the prompt.

        PROGRAM 34, 2, 32, main ; globals n (word 3), h (word 4), A[0..31] (words 5..36)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; read n
        READINT
        LOCALVAR 4              ; i := 0 (word 4 counts the input first)
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 5              ; read A[i]
        LOCALVALUE 4
        INDEX 0, 31, 1, @
        READINT
        LOCALVAR 4              ; i := i + 1
        LOCALVALUE 4
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 4            ; until i = n
        LOCALVALUE 3
        LESS 1
        NOTDO read
        LOCALVAR 4              ; h := 1
        CONSTANT 1
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

test:   LOCALVALUE 4            ; while h < n
        LOCALVALUE 3
        LESS 1
        DO done
        PUSHPATTERN             ; processors j = 0 .. (n - h - 1) / 2h
        CONSTANT 0
        LOCALVALUE 3
        LOCALVALUE 4
        SUBTRACT
        CONSTANT 1
        SUBTRACT
        CONSTANT 2
        LOCALVALUE 4
        MULTIPLY
        DIVIDE
        PATTERN none
        LOCALVAR 5              ; &A[2hj]
        PUSHNAME @
        LOCALVALUE 4
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        INDEX 0, 31, 1, @
        LOCALVAR 5              ; A[2hj]
        PUSHNAME @
        LOCALVALUE 4
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 5              ; A[2hj + h]
        PUSHNAME @
        LOCALVALUE 4
        MULTIPLY
        CONSTANT 2
        MULTIPLY
        LOCALVALUE 4
        ADD
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; the round's one counted step
        OLDPATTERN
        GOTO next
none:   POPPATTERN              ; an empty range activates nobody
next:   ACTIVE                  ; h := 2h, not counted
        LOCALVAR 4
        LOCALVALUE 4
        CONSTANT 2
        MULTIPLY
        SIMPLEASSIGN
        ACTIVE
        GOTO test

done:   CONSTANT 'Sum:'
        CONSTANT ' '
        WRITESTR 2, 5
        LOCALVALUE 5            ; A[0]
        WRITEINT
        ENDPROG
