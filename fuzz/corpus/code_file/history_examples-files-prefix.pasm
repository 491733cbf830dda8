; prefix: prefix sums of n numbers by doubling (Hillis and Steele).
;
; What it computes: reads n (1 to 32) and then x[0..n-1] with READINT
; (INPUT prefix.txt before GO) and writes the n prefix sums
; x[0] + ... + x[i], i = 0..n-1, on one line.
;
; How: x lives in words 5..36, shared by all processors, n in word 3 and
; the distance d in word 4. Round d = 1, 2, 4, ... while d < n opens a
; region of the processors i = 0..n-1, saves that set (PUSHPATTERN), lets
; every processor push the truth value i >= d and keeps exactly those
; processors (COPYTOPS). They do
;     x[i] := x[i] + x[i - d]
; and POPPATTERN gives back all n before OLDPATTERN closes the region.
; After the round for d, x[i] holds the sum of the 2d numbers up to i (or
; of all up to i when there are fewer). Every read of a round comes in
; steps before its one writing step, so each round reads the old values.
;
; Parallel time and work: log2(n) rounds (rounded up), one parallel
; assignment each: Par Time = ceil(log2 n). Round d has n - d working
; processors; for n a power of 2 they add up to n log2 n - (n - 1), the
; extra work this algorithm pays for its speed compared with the n - 1
; additions of a sequential scan. For n = 32 (prefix.txt):
; 31 + 30 + 28 + 24 + 16 = 129, Seq Time 129, Par Time 5. Every region
; activates n processors: MaxProcessor n. ACTIVE keeps input, output and
; the updates of d out of the count.
;
; Run:  pram prefix, then INPUT prefix.txt and GO at the prompt.

        PROGRAM 34, 2, 32, main ; globals n (word 3), d (word 4), x[0..31] (words 5..36)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; read n
        READINT
        LOCALVAR 4              ; i := 0 (word 4 counts the input first)
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 5              ; read x[i]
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
        LOCALVAR 4              ; d := 1
        CONSTANT 1
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

test:   LOCALVALUE 4            ; while d < n
        LOCALVALUE 3
        LESS 1
        DO output
        PUSHPATTERN             ; the processors i = 0..n-1
        CONSTANT 0
        LOCALVALUE 3
        CONSTANT 1
        SUBTRACT
        PATTERN none
        PUSHPATTERN             ; keep the whole set
        PUSHNAME @              ; select i >= d
        LOCALVALUE 4
        NOTLESS 1
        COPYTOPS
        LOCALVAR 5              ; &x[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 5              ; x[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 5              ; x[i - d]
        PUSHNAME @
        LOCALVALUE 4
        SUBTRACT
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        SIMPLEASSIGN            ; the round's one counted step
        POPPATTERN              ; all n again
        OLDPATTERN
        GOTO next
none:   POPPATTERN
next:   ACTIVE                  ; d := 2d, not counted
        LOCALVAR 4
        LOCALVALUE 4
        CONSTANT 2
        MULTIPLY
        SIMPLEASSIGN
        ACTIVE
        GOTO test

output: ACTIVE                  ; counting off: writing the result
        LOCALVAR 4              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
write:  LOCALVAR 5              ; write x[i], ' '
        LOCALVALUE 4
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        WRITEINT
        CONSTANT ' '
        WRITESTR 1, 1
        LOCALVAR 4              ; i := i + 1
        LOCALVALUE 4
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 4            ; until i = n
        LOCALVALUE 3
        LESS 1
        NOTDO write
        ENDPROG
