; reads: two READINTs, and the data file holds one number.
        PROGRAM 2, 2, 8, main
main:   LOCALVAR 3
        READINT
        LOCALVAR 4
        READINT
        LOCALVALUE 3
        WRITEINT
        ENDPROG
