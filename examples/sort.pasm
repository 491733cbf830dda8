; sort: odd-even transposition sort of 32 numbers on 32 processors.
;
; What it computes: reads 32 integers with READINT (INPUT sort.txt before
; GO) and writes them in ascending order on one line.
;
; How: processor i owns position i of x. The array has a guard at each
; end, x[-1] = -2147483648 and x[32] = 2147483647 (words 4 and 37; x[i] is
; word 5 + i), so every processor has a neighbour. In round r = 0..31 the
; pairs are (i, i + 1) for the i with i + r even: such a processor (the
; set COPYTOPS selects) takes the smaller of x[i] and x[i + 1], reading
; x[i + t] with t = (x[i + 1] < x[i]); COMPLEMENT then selects the others,
; which take the larger of x[i - 1] and x[i], reading x[i - t] with
; t = (x[i - 1] > x[i]). The guards make the processors at the ends keep
; their own value. Each processor holds its new value on its own stack
; until POPPATTERN makes all 32 active again and one SIMPLEASSIGN stores
; them all, so every round reads only the previous round's values. After
; n = 32 rounds the array is sorted.
;
; Parallel time and work: 32 rounds with one parallel assignment each:
; Par Time 32; each assignment is made by all 32 processors: Seq Time
; 32 * 32 = 1024, the n^2 work of this algorithm (against n log n for the
; best sequential sorts); MaxProcessor 32. ACTIVE keeps input, output and
; the round counter out of the count.
;
; Run:  pram sort, then INPUT sort.txt and GO at the prompt.

        PROGRAM 35, 2, 32, main ; globals r (word 3), x[-1..32] (words 4..37)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 4              ; x[-1] := the smallest word
        CONSTANT -2147483648
        SIMPLEASSIGN
        LOCALVAR 37             ; x[32] := the largest word
        CONSTANT 2147483647
        SIMPLEASSIGN
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 4              ; read x[i]
        LOCALVALUE 3
        INDEX -1, 32, 1, @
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
        LOCALVAR 3              ; r := 0
        CONSTANT 0
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

round:  PUSHPATTERN             ; all processors i = 0..31
        CONSTANT 0
        CONSTANT 31
        PATTERN none
        LOCALVAR 4              ; &x[i], for the store at the end
        PUSHNAME @
        INDEX -1, 32, 1, @
        PUSHPATTERN             ; keep the whole set
        PUSHNAME @              ; select i + r even
        LOCALVALUE 3
        ADD
        CONSTANT 2
        MODULO
        CONSTANT 0
        EQUAL 1
        COPYTOPS
        LOCALVAR 4              ; min(x[i], x[i + 1]) = x[i + t]
        PUSHNAME @
        LOCALVAR 4              ;   x[i + 1]
        PUSHNAME @
        CONSTANT 1
        ADD
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LOCALVAR 4              ;   x[i]
        PUSHNAME @
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LESS 1                  ;   t = x[i + 1] < x[i]
        ADD
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        COMPLEMENT              ; the others: i + r odd
        LOCALVAR 4              ; max(x[i - 1], x[i]) = x[i - t]
        PUSHNAME @
        LOCALVAR 4              ;   x[i - 1]
        PUSHNAME @
        CONSTANT 1
        SUBTRACT
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LOCALVAR 4              ;   x[i]
        PUSHNAME @
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        GREATER 1               ;   t = x[i - 1] > x[i]
        SUBTRACT
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        POPPATTERN              ; all 32 again
        SIMPLEASSIGN            ; x[i] := the new value: the round's counted step
        OLDPATTERN
        GOTO next
none:   POPPATTERN
next:   ACTIVE                  ; r := r + 1, not counted
        LOCALVAR 3
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        ACTIVE
        LOCALVALUE 3            ; until r = 32
        CONSTANT 32
        LESS 1
        NOTDO round

        ACTIVE                  ; counting off: writing the result
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
write:  LOCALVAR 4              ; write x[i], ' '
        LOCALVALUE 3
        INDEX -1, 32, 1, @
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
