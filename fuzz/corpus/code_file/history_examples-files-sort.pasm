; sort: odd-even transposition sort of n numbers on n processors.
;
; What it computes: reads n (1 to 32) and then n integers with READINT
; (INPUT sort.txt before GO) and writes them in ascending order on one
; line.
;
; How: processor i owns position i of x. The array has a guard at each
; end, x[-1] = -2147483648 and x[n] = 2147483647 (x[i] is word 6 + i), so
; every processor has a neighbour. In round r = 0..n-1 the
; pairs are (i, i + 1) for the i with i + r even: such a processor (the
; set COPYTOPS selects) takes the smaller of x[i] and x[i + 1], reading
; x[i + t] with t = (x[i + 1] < x[i]); COMPLEMENT then selects the others,
; which take the larger of x[i - 1] and x[i], reading x[i - t] with
; t = (x[i - 1] > x[i]). The guards make the processors at the ends keep
; their own value. Each processor holds its new value on its own stack
; until POPPATTERN makes all n active again and one SIMPLEASSIGN stores
; them all, so every round reads only the previous round's values. After
; n rounds the array is sorted.
;
; Parallel time and work: n rounds with one parallel assignment each:
; Par Time n; each assignment is made by all n processors: Seq Time
; n * n, the n^2 work of this algorithm (against n log n for the best
; sequential sorts); MaxProcessor n. For n = 32 (sort.txt): 32, 1024 and
; 32. ACTIVE keeps input, output and the round counter out of the count.
;
; Run:  pram sort, then INPUT sort.txt and GO at the prompt.

        PROGRAM 36, 2, 32, main ; globals n (word 3), r (word 4), x[-1..32] (words 5..38)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; read n
        READINT
        LOCALVAR 5              ; x[-1] := the smallest word
        CONSTANT -2147483648
        SIMPLEASSIGN
        LOCALVAR 5              ; x[n] := the largest word
        LOCALVALUE 3
        INDEX -1, 32, 1, @
        CONSTANT 2147483647
        SIMPLEASSIGN
        LOCALVAR 4              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 5              ; read x[i]
        LOCALVALUE 4
        INDEX -1, 32, 1, @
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
        LOCALVAR 4              ; r := 0
        CONSTANT 0
        SIMPLEASSIGN
        ACTIVE                  ; counting on: the rounds

round:  PUSHPATTERN             ; all processors i = 0..n-1
        CONSTANT 0
        LOCALVALUE 3
        CONSTANT 1
        SUBTRACT
        PATTERN none
        LOCALVAR 5              ; &x[i], for the store at the end
        PUSHNAME @
        INDEX -1, 32, 1, @
        PUSHPATTERN             ; keep the whole set
        PUSHNAME @              ; select i + r even
        LOCALVALUE 4
        ADD
        CONSTANT 2
        MODULO
        CONSTANT 0
        EQUAL 1
        COPYTOPS
        LOCALVAR 5              ; min(x[i], x[i + 1]) = x[i + t]
        PUSHNAME @
        LOCALVAR 5              ;   x[i + 1]
        PUSHNAME @
        CONSTANT 1
        ADD
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LOCALVAR 5              ;   x[i]
        PUSHNAME @
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LESS 1                  ;   t = x[i + 1] < x[i]
        ADD
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        COMPLEMENT              ; the others: i + r odd
        LOCALVAR 5              ; max(x[i - 1], x[i]) = x[i - t]
        PUSHNAME @
        LOCALVAR 5              ;   x[i - 1]
        PUSHNAME @
        CONSTANT 1
        SUBTRACT
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        LOCALVAR 5              ;   x[i]
        PUSHNAME @
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        GREATER 1               ;   t = x[i - 1] > x[i]
        SUBTRACT
        INDEX -1, 32, 1, @
        SIMPLEVALUE
        POPPATTERN              ; all n again
        SIMPLEASSIGN            ; x[i] := the new value: the round's counted step
        OLDPATTERN
        GOTO next
none:   POPPATTERN
next:   ACTIVE                  ; r := r + 1, not counted
        LOCALVAR 4
        LOCALVALUE 4
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        ACTIVE
        LOCALVALUE 4            ; until r = n
        LOCALVALUE 3
        LESS 1
        NOTDO round

        ACTIVE                  ; counting off: writing the result
        LOCALVAR 4              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
write:  LOCALVAR 5              ; write x[i], ' '
        LOCALVALUE 4
        INDEX -1, 32, 1, @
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
