; listrank: list ranking by pointer jumping.
;
; What it computes: reads a linked list of 32 nodes as 32 successors,
; next[0..31], with -1 for the last node (INPUT listrank.txt before GO),
; and writes rank[0..31], each node's distance from the end of the list.
;
; How: one processor per node, next in words 4..35 and rank in words
; 36..67. First every processor i sets rank[i] := 1, or 0 for the last
; node (the truth value next[i] <> -1). Then, in rounds, the processors
; whose next[i] is not -1 (selected by COPYTOPS) jump:
;     rank[i] := rank[i] + rank[next[i]];  next[i] := next[next[i]]
; Every processor computes both new values on its own stack before the
; two stores, so a round reads only the previous round's values. After k
; rounds next[i] points 2^k nodes ahead, or is -1 once that passes the
; end, and rank[i] is the distance to where it points. The rounds go on
; while some processor is selected: when none is, GOIFZERO leaves the
; loop, after ceil(log2(32)) = 5 working rounds for a list of 32.
;
; Parallel time and work: one parallel assignment to set up and two per
; round: Par Time 1 + 2 * 5 = 11. After k rounds the nodes still jumping
; are those at least 2^k from the end: 31, 30, 28, 24 and 16 in the five
; rounds, 129 in all, the work of prefix sums: Seq Time 32 + 2 * 129 = 290.
; MaxProcessor 32. Reading and writing are kept out of the count with
; ACTIVE. The loop needs no counter in memory: the active set decides.
;
; Run:  pram listrank, then INPUT listrank.txt and GO at the prompt.

        PROGRAM 65, 2, 32, main ; globals i (word 3), next (4..35), rank (36..67)

main:   ACTIVE                  ; counting off: reading the input
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
read:   LOCALVAR 4              ; read next[i]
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
        ACTIVE                  ; counting on

        PUSHPATTERN             ; all processors i = 0..31
        CONSTANT 0
        CONSTANT 31
        PATTERN none1
        LOCALVAR 36             ; rank[i] := (next[i] <> -1)
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 4
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        CONSTANT -1
        NOTEQUAL 1
        SIMPLEASSIGN
        OLDPATTERN
        GOTO jump
none1:  POPPATTERN

jump:   PUSHPATTERN             ; a round: all processors i = 0..31
        CONSTANT 0
        CONSTANT 31
        PATTERN none2
        PUSHPATTERN             ; keep the whole set
        LOCALVAR 4              ; select next[i] <> -1
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        CONSTANT -1
        NOTEQUAL 1
        COPYTOPS
        GOIFZERO done           ; nobody left to jump: finished
        LOCALVAR 36             ; &rank[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 36             ; rank[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        LOCALVAR 36             ; rank[next[i]]
        LOCALVAR 4
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        ADD
        LOCALVAR 4              ; &next[i]
        PUSHNAME @
        INDEX 0, 31, 1, @
        LOCALVAR 4              ; next[next[i]]
        LOCALVAR 4
        PUSHNAME @
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        INDEX 0, 31, 1, @
        SIMPLEVALUE
        SIMPLEASSIGN            ; next[i] := next[next[i]]
        SIMPLEASSIGN            ; rank[i] := rank[i] + rank[next[i]]
        POPPATTERN              ; all 32 again
        OLDPATTERN
        GOTO jump
done:   POPPATTERN              ; all 32 again, to close the region
        OLDPATTERN
        GOTO write
none2:  POPPATTERN

write:  ACTIVE                  ; counting off: writing the ranks
        LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
wloop:  LOCALVAR 36             ; write rank[i], ' '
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
        NOTDO wloop
        ENDPROG
