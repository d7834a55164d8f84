// Operators and the engine operators they map to, priorities and literals.
Print(2 + 3 * 4);             // expect: 14
Print((2 + 3) * 4);           // expect: 20
Print(10 - 4 - 3);            // expect: 3
Print(-2 + 3);                // expect: 1
Print(7 div 2);               // expect: 3
Print(7 DIV 2);               // expect: 3
Print(7 % 3);                 // expect: 1
Print(7 / 2);                 // expect: 3.5
Print(1 << 4);                // expect: 16
Print(256 >> 2);              // expect: 64
Print(6 ^ 3);                 // expect: 5
Print(1 == 1);                // expect: True
Print(1 != 1);                // expect: False
Print(2 >= 3);                // expect: False
Print(2 <= 3);                // expect: True
Print(2 > 3);                 // expect: False
Print(2 < 3);                 // expect: True
Print((1 < 2) && (3 > 4));    // expect: False
Print((1 < 2) || (3 > 4));    // expect: True
Print(!(1 < 2));              // expect: False
Print(!1 == 1);               // expect: False
Print(0x1F + 0xa);            // expect: 41
Print(1.5e2);                 // expect: 150
Print(3 in [1, 3..5]);        // expect: True
Print(6 in [1, 3..5]);        // expect: False
Print("ab" + "cd");           // expect: abcd
Print("abc" < "abd");         // expect: True
