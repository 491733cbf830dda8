; factorial: a sequential recursive procedure.
;
; What it computes: the factorials 0! to 12! (12! = 479001600 is the largest
; that fits in a 32-bit word), stored in an array and then written on one
; line:  n! for n = 0..12: 1 1 2 6 24 120 ...
;
; How, written as a small block-structured program:
;
;   var i; table: array [0..12];                   words 3 and 4..16
;   procedure fact(var r; n);                      r at B-2, n at B-1
;     var t;                                       local word B+3
;   begin if n <= 1 then r := 1
;         else begin fact(t, n - 1); r := n * t end
;   end;
;   begin
;     for i := 0 to 12 do fact(table[i], i);
;     begin var k;                                 a block: k at its B+3
;       for k := 0 to 12 do write(table[k], ' ')
;     end
;   end.
;
; The caller pushes the parameters (the address of r, then n) and calls;
; PROCEDURE 1 reserves t, ENDPROC 2 removes the frame and both parameters.
; r is a variable parameter: VARPARAM 0, -2 fetches the address stored in
; the frame slot. The program's variables are reached with LOCALVAR in the
; main body (B = 0 there, so LOCALVAR d is word d) and with VARIABLE 1, d
; inside the block, whose static link leads back to the main frame; inside
; fact, LOCALVAR 3 is its own t. Every array access
; goes through INDEX 0, 12, which stops the run with " Index out of Range."
; and this file's line number (the @ operand) if the index leaves 0..12.
;
; Parallel time and work: one processor, so MaxProcessor 1 and Par Time =
; Seq Time = the number of assignments: fact(n) assigns max(n, 1) times,
; 1 + (1 + 2 + ... + 12) = 79 for the table; i and k take 1 + 13 each.
; Total 79 + 14 + 14 = 107.
;
; Run:  pram factorial, then GO at the prompt.

        PROGRAM 14, 4, 0, main  ; globals i, table[0..12]; 200 words of control stack

; procedure fact(var r; n)
fact:   PROCEDURE 1, fbody      ; one local word, t
fbody:  LOCALVALUE -1           ; if n <= 1
        CONSTANT 1
        NOTGREATER 1
        DO recur
        VARPARAM 0, -2          ; then r := 1
        CONSTANT 1
        SIMPLEASSIGN
        GOTO fdone
recur:  LOCALVAR 3              ; else fact(t, n - 1)
        LOCALVALUE -1
        CONSTANT 1
        SUBTRACT
        GLOBALCALL fact         ; the same frames as PROCCALL 1, fact
        VARPARAM 0, -2          ; r := n * t
        LOCALVALUE -1
        LOCALVALUE 3
        MULTIPLY
        SIMPLEASSIGN
fdone:  ENDPROC 2

main:   LOCALVAR 3              ; i := 0
        CONSTANT 0
        SIMPLEASSIGN
fill:   LOCALVAR 4              ; fact(table[i], i)
        LOCALVALUE 3
        INDEX 0, 12, 1, @
        LOCALVALUE 3
        PROCCALL 0, fact
        LOCALVAR 3              ; i := i + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until i > 12
        CONSTANT 12
        NOTGREATER 1
        NOTDO fill

        CONSTANT 'n! f'
        CONSTANT 'or n'
        CONSTANT ' = 0'
        CONSTANT '..12'
        CONSTANT ': '
        WRITESTR 5, 18

        NEWBLOCK 1              ; begin var k
        LOCALVAR 3              ; k := 0
        CONSTANT 0
        SIMPLEASSIGN
show:   VARIABLE 1, 4           ; write(table[k], ' ')
        LOCALVALUE 3
        INDEX 0, 12, 1, @
        SIMPLEVALUE
        WRITEINT
        CONSTANT ' '
        WRITESTR 1, 1
        LOCALVAR 3              ; k := k + 1
        LOCALVALUE 3
        CONSTANT 1
        ADD
        SIMPLEASSIGN
        LOCALVALUE 3            ; until k > 12
        CONSTANT 12
        NOTGREATER 1
        NOTDO show
        ENDBLOCK                ; end
        ENDPROG
