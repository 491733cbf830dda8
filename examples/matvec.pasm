; matvec: matrix-vector product y = A x, one processor per matrix element.
;
; What it computes: reads a 4 x 8 matrix A row by row and then an 8-vector x
; (40 integers, INPUT matvec.txt before GO) and writes y[0..3], where
; y[i] = A[i,0] x[0] + ... + A[i,7] x[7].
;
; How: a region inside a region. PATTERN opens one processor per row,
; i = 0..3; each pushes the range of its row's element numbers 8i .. 8i+7,
; and NESTEDPATTERN lays those ranges out on consecutive processors: 32
; processors, processor e having N = e = 8i + j (row i = e div 8, column
; j = e mod 8). Each computes its product P[e] := A[e] * x[j]. The row sums
; are then formed by a binary tree inside each row: the procedure fold(h),
; called by all 32 processors at once with h = 1, 2, 4 as its parameter,
; lets the processors with j mod 2h = 0 add P[e + h] to P[e] (COPYTOPS
; selects them; GOIFZERO would skip the body if none were selected, which
; keeps the control processor from running it alone). OLDPATTERN closes the
; inner region and gives the first four processors back their row numbers;
; each row processor stores y[i] := P[8i]. Words: 3 the input counter,
; 4..35 A, 36..43 x (read as one block of 40 after A), 44..75 P, 76..79 y.
; Inside fold, GLOBALVAR d reaches word d: its static link is the main
; frame at word 0.
;
; Parallel time and work: one step for the products (32 processors), one
; per level of the row trees (log2(8) = 3 levels: 16, 8 and 4 processors)
; and one for y (4 processors): Par Time 1 + 3 + 1 = 5, Seq Time
; 32 + 16 + 8 + 4 + 4 = 64, MaxProcessor 32 (one processor per element).
; Reading and writing are kept out of the count with ACTIVE.
;
; Run:  pram matvec, then INPUT matvec.txt and GO at the prompt.

        PROGRAM 77, 3, 32, main ; globals as above, 150 words of control stack

; procedure fold(h): the processors with j mod 2h = 0 add P[e + h] to P[e]
fold:   PROCEDURE 0, fbody
fbody:  PUSHPATTERN             ; keep the set of all 32
        PUSHNAME @              ; select (e mod 8) mod 2h = 0
        CONSTANT 8
        MODULO
        LOCALVALUE -1           ; h, the parameter under the frame
        CONSTANT 2
        MULTIPLY
        MODULO
        CONSTANT 0
        EQUAL 1
        COPYTOPS
        GOIFZERO fskip
        GLOBALVAR 44            ; &P[e]
        PUSHNAME @
        INDEX 0, 31, 1, @
        GLOBALVAR 44            ; P[e]
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        GLOBALVAR 44            ; P[e + h]
        PUSHNAME @
        LOCALVALUE -1
        ADD
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; counted: one step of the level
fskip:  POPPATTERN              ; all 32 again
        ENDPROC 1               ; drop the frame and h

main:   ACTIVE                  ; counting off: reading A and x
        LOCALVAR 3              ; k := 0
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 4              ; read word 4 + k
        LOCALVALUE 3
        INDEX 0, 39, 1, @
        READINT
        LOCALVAR 3              ; k := k + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until k = 40
        CONSTANT 40
        LESS 1
        NOTDO read
        ACTIVE                  ; counting on

        PUSHPATTERN             ; the row processors i = 0..3
        CONSTANT 0
        CONSTANT 3
        PATTERN norows
        PUSHNAME @              ; each pushes its range 8i .. 8i + 7
        CONSTANT 8
        MULTIPLY
        PUSHNAME @
        CONSTANT 8
        MULTIPLY
        CONSTANT 7
        ADD
        PUSHPATTERN             ; keep the row set
        NESTEDPATTERN noelems   ; the element processors e = 0..31
        LOCALVAR 44             ; P[e] := A[e] * x[e mod 8]
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 4
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 36
        PUSHNAME @
        CONSTANT 8
        MODULO
        INDEX 0, 7, 1, @
        SIMPLEVALUE
        MULTIPLY
        SIMPLEASSIGN
        CONSTANT 1              ; fold(1), fold(2), fold(4)
        PROCCALL 0, fold
        CONSTANT 2
        PROCCALL 0, fold
        CONSTANT 4
        PROCCALL 0, fold
        OLDPATTERN              ; back to the row processors
        GOTO rows
noelems: POPPATTERN
rows:   LOCALVAR 76             ; y[i] := P[8i]
        PUSHNAME @
        INDEX 0, 3, 1, @
        LOCALVAR 44
        PUSHNAME @
        CONSTANT 8
        MULTIPLY
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        SIMPLEASSIGN
        OLDPATTERN
        GOTO write
norows: POPPATTERN

write:  ACTIVE                  ; counting off: writing y
        CONSTANT 'y = '
        WRITESTR 1, 4
        LOCALVAR 3              ; k := 0
        CONSTANT 0
        SIMPLEASSIGN
wloop:  LOCALVAR 76             ; write y[k], ' '
        LOCALVALUE 3
        INDEX 0, 3, 1, @
        SIMPLEVALUE
        WRITEINT
        CONSTANT ' '
        WRITESTR 1, 1
        LOCALVAR 3              ; k := k + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until k = 4
        CONSTANT 4
        LESS 1
        NOTDO wloop
        ENDPROG
