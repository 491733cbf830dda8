; prefix: prefix sums of 32 numbers by doubling (Hillis and Steele).
;
; What it computes: reads x[0..31] with READINT (INPUT prefix.txt before
; GO) and writes the 32 prefix sums x[0] + ... + x[i], i = 0..31, on one
; line.
;
; How: x lives in words 4..35, shared by all processors, and the distance
; d in word 3. Round d = 1, 2, 4, 8, 16 opens a region of all 32 processors
; i = 0..31, saves that set (PUSHPATTERN), lets every processor push the
; truth value i >= d and keeps exactly those processors (COPYTOPS). They do
;     x[i] := x[i] + x[i - d]
; and POPPATTERN gives back all 32 before OLDPATTERN closes the region.
; After the round for d, x[i] holds the sum of the 2d numbers up to i (or
; of all up to i when there are fewer). Every read of a round comes in
; steps before its one writing step, so each round reads the old values.
;
; Parallel time and work: log2(32) = 5 rounds, one parallel assignment
; each: Par Time 5. Round d has 32 - d working processors:
; 31 + 30 + 28 + 24 + 16 = 129 = n log2 n - (n - 1), the extra work this
; algorithm pays for its speed compared with the 31 additions of a
; sequential scan: Seq Time 129. Every region activates 32 processors:
; MaxProcessor 32. ACTIVE keeps input, output and the updates of d out of
; the count.
;
; Run:  pram prefix, then INPUT prefix.txt and GO at the prompt.

        PROGRAM 33, 2, 32, main ; globals d (word 3), x[0..31] (words 4..35)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 4              ; read x[i]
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
        LOCALVAR 3              ; d := 1
        CONSTANT 1
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

round:  PUSHPATTERN             ; all processors i = 0..31
        CONSTANT 0
        CONSTANT 31
        PATTERN none
        PUSHPATTERN             ; keep the whole set
        PUSHNAME @              ; select i >= d
        LOCALVALUE 3
        NOTLESS 1
        COPYTOPS
        LOCALVAR 4              ; &x[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 4              ; x[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 4              ; x[i - d]
        PUSHNAME @
        LOCALVALUE 3
        SUBTRACT
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; the round's one counted step
        POPPATTERN              ; all 32 again
        OLDPATTERN
        GOTO next
none:   POPPATTERN
next:   ACTIVE                  ; d := 2d, not counted
        LOCALVAR 3
        LOCALVALUE 3
        CONSTANT 2
        MULTIPLY
        SIMPLEASSIGN
        ACTIVE
        LOCALVALUE 3            ; until d = 32
        CONSTANT 32
        LESS 1
        NOTDO round

        ACTIVE                  ; counting off: writing the result
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
write:  LOCALVAR 4              ; write x[i], ' '
        LOCALVALUE 3
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        WRITEINT
        CONSTANT ' '
        WRITESTR 1, 1
        LOCALVAR 3              ; i := i + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until i = 32
        CONSTANT 32
        LESS 1
        NOTDO write
        ENDPROG
