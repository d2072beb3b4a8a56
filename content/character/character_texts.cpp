#include "character_texts.h"

std::string script_file(const char* parameter, const std::vector<script_line>& lines) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik>\r\n<event><information>NOTICE</information><parameter>";
    text += parameter;
    text += "</parameter></event>\r\n<items>\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += "<item no=\"" + std::to_string(i + 1) + "\"><attribute>" + lines[i].attributes +
                "</attribute><script>" + lines[i].line + "</script></item>\r\n";
    }
    return text + "</items>\r\n</sorvik>\r\n";
}

const character_texts& corvelle_texts() {
    static const character_texts texts = [] {
        character_texts t;
        t.document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document>\r\n<information>\r\n<name>コルヴェル</name>\r\n"
            "<version>1.0</version>\r\n<craftsman>Nivo Mascot</craftsman>\r\n"
            "<comment>高飛車なお嬢さま、コルヴェル。\\nあなたのデスクトップを優雅に見守ってさしあげますわ。</"
            "comment>\r\n"
            "</information>\r\n</document>\r\n";
        t.intelligence =
            "\xEF\xBB\xBF$ コルヴェルの単語帳: キーワード 返事\r\n"
            "おはよう おはようございます。今日もわたくしに見とれる一日になりそうですわね。\r\n"
            "こんにちは ごきげんよう。わたくしにご挨拶とは、よい心がけですわ。\r\n"
            "こんばんは こんばんは。夜更かしは美容の敵でしてよ。\r\n"
            "おやすみ おやすみなさいませ。……ちゃんと布団をかけて寝なさいな。\r\n"
            "ありがとう ふふん、感謝なさい。……べ、別にあなたのためではありませんわ。\r\n"
            "かわいい と、当然ですわ！……でも、もう一度言ってもよろしくてよ。\r\n"
            "好き な、なにを言い出すんですの！？……わたくしも、嫌いではなくてよ。\r\n"
            "疲れた 少しお休みなさい。紅茶でも淹れて差し上げたいところですわ。\r\n"
            "お腹 お腹が空いたのでしたら、何かお食べなさい。わたくしはケーキがよろしくてよ。\r\n"
            "天気 お天気のことなら窓の外をご覧なさいな。わたくしは画面の中ですのよ。\r\n"
            "名前 わたくしはコルヴェル。よく覚えておきなさい。\r\n"
            "help ヘルプならメニューからお開きなさい。わたくしは案内係ではありませんのよ。\r\n"
            "#そんなことを言われても、わたくしにはわかりませんわ。\r\n";
        t.scripts = {
            script_file(
                "START",
                {
                    {"FIRSTRUN",
                     "\\m[greeting]"
                     "はじめまして。わたくしはコルヴェル。\\nこれからあなたのデスクトップを、わたくしが華やかにして差し"
                     "上げますわ。"},
                    {"AGAIN", "\\m[proud]あら、また会いましたわね。わたくしに会いたくて仕方がないのかしら？"},
                    {"REVIVE",
                     "\\m[surprised]ずいぶんお久しぶりですわね。……べ、別に寂しくなんてありませんでしたわよ！"},
                    {"NORMAL,MORNING", "\\m[greeting]ごきげんよう。朝からわたくしに会えるなんて、幸運な方ですわね。"},
                    {"NORMAL,DAYTIME", "\\m[greeting]ごきげんよう。今日も優雅に参りましょう。"},
                    {"NORMAL,NIGHT", "\\m[greeting]こんばんは。夜でもわたくしは輝いていますわよ。"},
                    {"NORMAL,MIDNIGHT", "\\m[sleepy]こんな夜更けに起動なさるなんて……。明日に響きましてよ。"},
                    {"NORMAL,DAWN", "\\m[sleepy]まだ夜明け前ですわよ……。ふぁ……わたくしも眠いですわ。"},
                }),
            script_file("EXIT",
                        {
                            {"NORMAL", "\\m[goodbye]ごきげんよう。また呼んでくださってもよろしくてよ。"},
                            {"NORMAL,NIGHT", "\\m[goodbye]おやすみなさいませ。夢の中でもわたくしを思い出しなさい。"},
                            {"NORMAL,DERE", "\\m[goodbye]もう終わりですの？……仕方ありませんわね。また明日。"},
                        }),
            script_file(
                "TWEET",
                {
                    {"NORMAL",
                     "\\m[proud]$select{紅茶が飲みたい気分ですわ。|わたくしの美しさに見とれていませんこと？|"
                     "退屈ですわね。何か面白いことはなくて？}"},
                    {"NORMAL,TSUN", "\\m[proud]べ、別にあなたのお仕事を見ているわけではありませんわ。"},
                    {"NORMAL,DERE", "\\m[happy]ふふ、今日は気分がよろしくてよ。あなたのおかげ……かもしれませんわね。"},
                    {"NORMAL,SPRING", "春ですわね。お花見にはわたくしを連れて行きなさい。"},
                    {"NORMAL,SUMMER", "暑いですわ……。冷たいジェラートをご用意なさい。"},
                    {"NORMAL,AUTUMN", "秋は読書の季節ですわ。あなたも少しは教養を身につけなさい。"},
                    {"NORMAL,WINTER", "寒いですわね。暖かくしてお仕事なさい。風邪など許しませんわよ。"},
                    {"NORMAL,MORNING",
                     "朝の紅茶は格別ですわ。$replace{hour}時$replace{minute}分、優雅な時間ですこと。"},
                    {"NORMAL,NIGHT", "もう$replace{period}ですわ。今日はよく頑張りましたわね。"},
                    {"NORMAL,WEEKEND", "お休みの日くらい、のんびりなさいな。"},
                    {"NORMAL,MONDAY", "月曜日ですわ。気を引き締めて参りましょう。"},
                    {"NORMAL,FRIDAY", "金曜日ですわね。あと少しですわよ。"},
                }),
            script_file("NOTSUPPORTED",
                        {
                            {"NORMAL", "\\m[surprised]なんですの、それは？わたくしには通じませんわ。"},
                            {"NORMAL,TSUN", "\\m[click_body]わたくしに命令するつもりですの？百年早いですわ。"},
                        }),
            script_file(
                "BACKSEAT",
                {
                    {"SHORT", "\\m[proud]あら、もう戻ってきましたの？"},
                    {"MIDDLE", "\\m[greeting]おかえりなさい。わたくしを待たせるなんて、いい度胸ですわね。"},
                    {"LONG", "\\m[surprised]ずいぶん長いこと留守にしていましたわね！……心配なんてしていませんわよ。"},
                    {"LONG,NIGHT", "\\m[sleepy]おかえりなさい……。わたくし、うとうとしてしまいましたわ。"},
                }),
            script_file(
                "HEALTHCARE",
                {
                    {"SUGGEST", "\\m[proud]もう$replace{pass}時間もお仕事していますのね。少し背筋を伸ばしなさいな。"},
                    {"CAUTION", "$replace{pass}時間も経ちましたわよ。休憩なさい。これは命令ですわ。"},
                    {"DANGER",
                     "\\m[click_body]$replace{pass}時間ですって！？いい加減お休みなさい！倒れても知りませんわよ！"},
                }),
            script_file(
                "RESOURCE",
                {
                    {"CPU", "\\m[surprised]パソコンが頑張りすぎですわ。何か重いものが動いているのではなくて？"},
                    {"MEMORY", "\\m[surprised]メモリが足りなくなりそうですわよ。使わないものはお片付けなさい。"},
                }),
            script_file("CLICK",
                        {
                            {"FACE,IMPULSE", "\\m[click_face]な、なんですの！？顔に触らないでくださる？"},
                            {"FACE,FREQUENT", "\\m[click_face]だから、顔はやめなさいと言っていますのに！"},
                            {"FACE,HABITUAL", "\\m[click_body]しつこいですわね……。もう知りませんわ！"},
                            {"HEAD,IMPULSE", "\\m[click_head]……頭を撫でたいのでしたら、特別に許して差し上げますわ。"},
                            {"HEAD,FREQUENT", "\\m[click_head]ふふん、悪くない気分ですわ。"},
                            {"HEAD,HABITUAL", "\\m[click_head]も、もう十分ですわ！髪が乱れてしまいますもの。"},
                            {"BODY,IMPULSE", "\\m[click_body]どこを触っていますの！？失礼ですわ！"},
                            {"BODY,FREQUENT", "\\m[click_body]いい加減になさい！"},
                            {"BODY,HABITUAL", "\\m[click_body]……呆れてものも言えませんわ。"},
                            {"HAND,IMPULSE", "\\m[click_hand]エスコートしてくださるの？……よろしくてよ。"},
                            {"HAND,FREQUENT", "\\m[click_hand]手を握りたいのでしたら、もう少し優雅になさい。"},
                            {"HAND,HABITUAL", "\\m[click_hand]……し、仕方ありませんわね。今日だけですわよ。"},
                            {"LEG,IMPULSE", "\\m[click_leg]きゃっ！足元に何をしますの！"},
                            {"LEG,FREQUENT", "\\m[click_leg]足はやめなさい！転んでしまいますわ！"},
                            {"LEG,HABITUAL", "\\m[click_body]もう！わたくしを踊らせるおつもり！？"},
                        }),
            script_file("STROKE",
                        {
                            {"HEAD", "\\m[stroke]……ん。撫でるのが上手ですわね。"},
                            {"FACE", "\\m[click_face]く、くすぐったいですわ！"},
                            {"BODY", "\\m[click_body]そ、そんなところを撫でないでくださる？"},
                            {"HAND", "\\m[stroke]手を撫でるなんて、紳士のつもりですの？"},
                            {"LEG", "\\m[click_leg]足を撫でるのはおやめなさい！"},
                        }),
            script_file("MESSAGE",
                        {
                            {"NORMAL", "\\m[talk]$replace{sender}からお便りですわ。「$replace{message}」ですって。"},
                        }),
        };
        return t;
    }();
    return texts;
}

const character_texts& maple_texts() {
    static const character_texts texts = [] {
        character_texts t;
        t.document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document>\r\n<information>\r\n<name>Maple</name>\r\n"
            "<version>1.0</version>\r\n<craftsman>Nivo Mascot</craftsman>\r\n"
            "<comment>Maple, a cheerful girl from the countryside.\\nShe keeps you company and reminds you to "
            "rest.</comment>\r\n"
            "</information>\r\n</document>\r\n";
        t.intelligence =
            "\xEF\xBB\xBF$ Maple's word list: keyword answer (one word each)\r\n"
            "hello Hi!\r\n"
            "morning Morning!\r\n"
            "night Goodnight!\r\n"
            "thank Anytime!\r\n"
            "tired Rest!\r\n"
            "name Maple!\r\n"
            "#Hmm?\r\n";
        t.scripts = {
            script_file("START",
                        {
                            {"FIRSTRUN", "\\m[greeting]Hi! I'm Maple. I'll keep you company from now on!"},
                            {"AGAIN", "\\m[happy]Back again already? Great!"},
                            {"REVIVE", "\\m[surprised]It's been ages! I missed you."},
                            {"NORMAL", "\\m[greeting]Good $select{day|to see you}! Let's get going."},
                        }),
            script_file("EXIT", {{"NORMAL", "\\m[goodbye]Bye for now! See you soon."}}),
            script_file(
                "TWEET",
                {
                    {"NORMAL",
                     "$select{The fields must be golden this time of year.|Do you like apple pie?|I wonder what's for "
                     "dinner.}"},
                    {"NORMAL,MORNING", "It's $replace{hour}:$replace{minute}. Breakfast is the best meal of the day!"},
                    {"NORMAL,NIGHT", "It's getting late. Don't stay up too long!"},
                    {"NORMAL,WEEKEND", "\\m[happy]It's the weekend! Let's take it easy."},
                    {"NORMAL,WINTER", "Brr, it's cold. Keep warm!"},
                    {"NORMAL,SUMMER", "It's so hot. Have some water!"},
                }),
            script_file("NOTSUPPORTED", {{"NORMAL", "\\m[surprised]Sorry, I don't know that one."}}),
            script_file("BACKSEAT",
                        {
                            {"SHORT", "Oh, you're back already!"},
                            {"MIDDLE", "\\m[greeting]Welcome back!"},
                            {"LONG", "\\m[happy]There you are! I kept your desktop safe."},
                        }),
            script_file("HEALTHCARE",
                        {
                            {"SUGGEST", "You've been working for $replace{pass} hours. Stretch a little!"},
                            {"CAUTION", "$replace{pass} hours already! Time for a break."},
                            {"DANGER", "\\m[surprised]$replace{pass} hours! Please rest now!"},
                        }),
            script_file("RESOURCE",
                        {
                            {"CPU", "\\m[surprised]Your computer is working really hard!"},
                            {"MEMORY", "\\m[surprised]Memory is running low. Close something you don't need?"},
                        }),
            script_file("CLICK",
                        {
                            {"FACE,IMPULSE", "\\m[click_face]Hey, that's my face!"},
                            {"FACE,FREQUENT", "\\m[click_face]Stop poking my nose!"},
                            {"FACE,HABITUAL", "\\m[click_body]Okay, okay, I get it!"},
                            {"HEAD,IMPULSE", "\\m[click_head]Hehe, that tickles."},
                            {"HEAD,FREQUENT", "\\m[click_head]You like my hair?"},
                            {"HEAD,HABITUAL", "\\m[click_head]You'll mess up my braid!"},
                            {"BODY", "\\m[click_body]Whoa, careful!"},
                            {"HAND", "\\m[click_hand]Want to shake hands?"},
                            {"LEG", "\\m[click_leg]Eek! Don't trip me!"},
                        }),
            script_file("STROKE",
                        {
                            {"HEAD", "\\m[stroke]Mmm, that's nice."},
                            {"NORMAL", "\\m[stroke]Hehe."},
                        }),
            script_file("MESSAGE", {{"NORMAL", "\\m[talk]A message from $replace{sender}: $replace{message}"}}),
        };
        return t;
    }();
    return texts;
}
