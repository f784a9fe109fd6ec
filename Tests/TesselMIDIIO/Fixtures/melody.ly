\version "2.24.0"
\score {
  \new Staff \relative c' { \tempo 4 = 96 c4\mf d8 e <c e g>2 | r4 f4.\p g8 \tempo 4 = 60 a2 ~ | a4 b c2 }
  \midi { }
}
